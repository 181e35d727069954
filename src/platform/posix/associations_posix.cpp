// POSIX: type descriptions and associated programs from the shared MIME
// database and the desktop's default applications (GIO); versions of Windows
// programs from their PE version resource.
#include "platform/posix/associations_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/error.h"
#include "platform/formats/pe_version.h"
#include "platform/layer.h"
#include "platform/posix/error_posix.h"
#include "platform/posix/gio_library_posix.h"
#include "platform/posix/handle_posix.h"
#include "platform/posix/path_posix.h"
#include "platform/posix/reach_posix.h"
#include "text/unicode.h"

#if defined(__SANITIZE_ADDRESS__)
// GIO loads the MIME database once and keeps it for the life of the process;
// the leak checker would report that cache at every exit. The library is
// never unloaded (it is marked NODELETE), so its frames stay named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgio-2.0.so\n"; }
#endif

namespace korvo {
namespace {

constexpr const char* kFolderContentType = "inode/directory";

// The deleters carry the loaded function, so no object outlives the lookup of it.
struct GObjectUnref {
  decltype(GioLibrary::objectUnref) unref;
  void operator()(gpointer object) const { unref(object); }
};
struct GFree {
  decltype(GioLibrary::free) free;
  void operator()(gpointer memory) const { free(memory); }
};
struct GErrorFree {
  decltype(GioLibrary::errorFree) free;
  void operator()(GError* error) const { free(error); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GText = std::unique_ptr<gchar, GFree>;

template <typename T>
GObjectPtr<T> OwnObject(const GioLibrary& gio, T* object) {
  return GObjectPtr<T>(object, GObjectUnref{gio.objectUnref});
}
GText OwnText(const GioLibrary& gio, gchar* text) { return GText(text, GFree{gio.free}); }

// GetFileVersion's failures: a missing folder on the way is a missing file.
Error VersionError(const std::wstring& path, int error) {
  return ErrnoError(L"GetFileVersion", path, error == ENOTDIR ? ENOENT : error);
}

// The content type of an existing file; the file's name and, when readable,
// its first bytes decide it.
std::string ContentType(const GioLibrary& gio, const std::wstring& path, const std::string& native,
                        const wchar_t* operation) {
  // Named below its folder's descriptor, reached under the owner rule, which
  // stays open until the query is done; the name itself still tells the type.
  Reached place;
  if (native.empty() || ReachParent(native, place) != 0) throw Error(operation, path, Reason::kFileNotFound);
  const std::string named = DescriptorPath(place.folder.Get()) + "/" + place.name;
  const auto file = OwnObject(gio, gio.fileNewForPath(named.c_str()));
  GError* rawError = nullptr;
  const auto info = OwnObject(gio, gio.fileQueryInfo(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                     G_FILE_QUERY_INFO_NONE, nullptr, &rawError));
  const std::unique_ptr<GError, GErrorFree> error(rawError, GErrorFree{gio.errorFree});
  if (!info) {
    const bool missing = error && gio.errorMatches(error.get(), gio.ioErrorQuark(), G_IO_ERROR_NOT_FOUND);
    if (missing) throw Error(operation, path, Reason::kFileNotFound);
    throw Error(operation, path, Reason::kOther, FromUtf8(error ? error->message : "unreadable"));
  }
  const char* type = gio.fileInfoGetContentType(info.get());
  return type != nullptr ? type : "application/octet-stream";
}

// What a path names, links followed under the owner rule; 0, or the errno of a path that cannot be looked at.
int StatError(const std::string& native, struct stat& status, UniqueFd& entry) {
  if (native.empty()) return ENOENT;
  if (const int error = ReachEntry(native, true, entry); error != 0) return error;
  return fstat(entry.Get(), &status) == 0 ? 0 : errno;
}

std::string GioAbsolutePath(const GioLibrary& gio, const std::string& native) {
  const auto file = OwnObject(gio, gio.fileNewForPath(native.c_str()));
  const GText absolute = OwnText(gio, gio.fileGetPath(file.get()));
  return absolute ? std::string(absolute.get()) : native;
}

}  // namespace

std::wstring PosixTypeDescription(const std::wstring& path, bool folder) {
  const GioLibrary& gio = LoadGio(L"Type");
  const std::string type = folder ? kFolderContentType : ContentType(gio, path, ToNativePath(path), L"Type");
  const GText description = OwnText(gio, gio.contentTypeGetDescription(type.c_str()));
  if (!description) throw Error(L"Type", path, Reason::kNoTypeDescription);
  return FromUtf8(description.get());
}

std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path) {
  const std::string native = ToNativePath(path);
  struct stat status {};
  UniqueFd entry;
  // A missing or unreadable file, and a folder, have no program.
  if (StatError(native, status, entry) != 0 || S_ISDIR(status.st_mode)) return std::nullopt;

  const GioLibrary& gio = LoadGio(L"FindExecutable");
  std::string type;
  try {
    type = ContentType(gio, path, native, L"FindExecutable");
  } catch (const Error&) {
    return std::nullopt;
  }
  // Like a Windows program, a file that can run by itself is its own program.
  if (S_ISREG(status.st_mode) && access(DescriptorPath(entry.Get()).c_str(), X_OK) == 0 &&
      gio.contentTypeCanBeExecutable(type.c_str())) {
    return FromUtf8(GioAbsolutePath(gio, native));
  }

  const auto application = OwnObject(gio, gio.appInfoGetDefaultForType(type.c_str(), FALSE));
  if (!application) return std::nullopt;
  const char* executable = gio.appInfoGetExecutable(application.get());
  if (executable == nullptr || *executable == '\0') return std::nullopt;
  const GText resolved = OwnText(gio, gio.findProgramInPath(executable));
  if (!resolved) return std::nullopt;
  return FromUtf8(GioAbsolutePath(gio, resolved.get()));
}

std::wstring PosixFileVersion(const std::wstring& path) {
  struct stat status {};
  UniqueFd entry;
  if (const int error = StatError(ToNativePath(path), status, entry); error != 0) throw VersionError(path, error);
  return PosixFileVersion(entry.Get(), path);
}

std::wstring PosixFileVersion(int entryFd, const std::wstring& path) {
  struct stat status {};
  if (fstat(entryFd, &status) != 0) throw VersionError(path, errno);
  // Folders and other non-files have no version, as on Windows.
  if (!S_ISREG(status.st_mode)) return {};
  const UniqueFd fd(open(DescriptorPath(entryFd).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) throw VersionError(path, errno);
  const auto size = static_cast<std::uint64_t>(status.st_size);
  return ReadPeFileVersion([&fd, size](std::uint64_t offset, std::size_t count, std::uint8_t* out) {
    if (offset > size || count > size - offset) return false;
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = pread(fd.Get(), out + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  });
}

}  // namespace korvo
