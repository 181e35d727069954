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
#include "platform/posix/in_place_posix.h"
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
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GText = std::unique_ptr<gchar, GFree>;

template <typename T>
GObjectPtr<T> OwnObject(const GioLibrary& gio, T* object) {
  return GObjectPtr<T>(object, GObjectUnref{gio.objectUnref});
}
GText OwnText(const GioLibrary& gio, gchar* text) { return GText(text, GFree{gio.free}); }

// A file asked about by its path: a missing folder on the way is a missing file; a refused
// link stays refused.
[[noreturn]] void FailFile(const wchar_t* operation, const std::wstring& path, const SysResult& result) {
  Outcome why = result.ToOutcome();
  if (why.Reason() == Reason::kPathNotFound) why = Outcome(Reason::kFileNotFound);
  why.Throw(operation, path);
}

// A file found by its path: the entry, where it stands, the name it was asked by, its status.
struct FoundFile {
  UniqueFd entry;
  Reached stands;
  std::string named;
  struct stat status {};
};

// As many first bytes as the shared MIME database's rules look at.
constexpr std::size_t kSniffedBytes = 4096;

// What a path names, links followed under the owner rule: the entry, where it stands and its
// status.
SysResult Find(const std::string& native, FoundFile& found) {
  // Nothing has an empty name.
  if (native.empty()) return SysResult::Errno(ENOENT);
  Reached place;
  if (SysResult reached = ReachParent(native, place); !reached) return reached;
  const bool folder = native.back() == '/' || place.name == "." || place.name == "..";
  Reached stands;
  if (SysResult opened = ReachChild(place.folder.Get(), place.name, true, folder, found.entry, &stands); !opened) {
    return opened;
  }
  found.named = place.name;
  found.stands = stands.folder ? std::move(stands) : std::move(place);
  return SysResult::Call(::fstat(found.entry.Get(), &found.status));
}

// The content type of an existing file: its kind, else its name and, where the name leaves
// it open, its first bytes, read through korvo's own checked descriptor. GIO is never handed
// a path: it would open whatever stands there by then.
std::string ContentType(const GioLibrary& gio, const std::string& named, int entry, int folder, const std::string& name,
                        const std::wstring& path, const wchar_t* operation) {
  struct stat status {};
  if (::fstat(entry, &status) != 0) SysResult::LastErrno().Throw(operation, path);
  if (S_ISDIR(status.st_mode)) return kFolderContentType;
  if (S_ISCHR(status.st_mode)) return "inode/chardevice";
  if (S_ISBLK(status.st_mode)) return "inode/blockdevice";
  if (S_ISFIFO(status.st_mode)) return "inode/fifo";
  if (S_ISSOCK(status.st_mode)) return "inode/socket";
  if (!S_ISREG(status.st_mode)) return "application/octet-stream";
  // Checked whether or not its bytes are needed: what is reported must not depend on the name.
  UniqueFd file;
  if (const SysResult opened = OpenContents(folder, name, status, file); !opened) opened.Throw(operation, path);
  if (status.st_size == 0) return "application/x-zerosize";
  gboolean uncertain = FALSE;
  GText type = OwnText(gio, gio.contentTypeGuess(named.c_str(), nullptr, 0, &uncertain));
  if (uncertain) {
    unsigned char bytes[kSniffedBytes];
    ssize_t got = -1;
    do {
      got = ::read(file.Get(), bytes, sizeof bytes);
    } while (got < 0 && errno == EINTR);
    if (got >= 0) type = OwnText(gio, gio.contentTypeGuess(named.c_str(), bytes, static_cast<gsize>(got), nullptr));
  }
  return type ? type.get() : "application/octet-stream";
}

}  // namespace

std::wstring PosixTypeDescription(int entry, int folder, const std::string& name, const std::wstring& path,
                                  bool isFolder) {
  const GioLibrary& gio = LoadGio(L"Type");
  // A link is described by the name it was asked by, as the file it leads to.
  const std::string named = AbsolutePath(ToNativePath(path));
  const std::string type =
      isFolder ? kFolderContentType
               : ContentType(gio, named.substr(named.rfind('/') + 1), entry, folder, name, path, L"Type");
  const GText description = OwnText(gio, gio.contentTypeGetDescription(type.c_str()));
  if (!description) throw Error(L"Type", path, Reason::kNoTypeDescription);
  return FromUtf8(description.get());
}

std::wstring PosixTypeDescription(const std::wstring& path, bool folder) {
  if (folder) return PosixTypeDescription(-1, -1, {}, path, true);
  FoundFile found;
  if (const SysResult looked = Find(ToNativePath(path), found); !looked) FailFile(L"Type", path, looked);
  return PosixTypeDescription(found.entry.Get(), found.stands.folder.Get(), found.stands.name, path, false);
}

std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path) {
  const std::string native = ToNativePath(path);
  FoundFile found;
  // A missing or unreadable file, and a folder, have no program.
  if (!Find(native, found) || S_ISDIR(found.status.st_mode)) return std::nullopt;

  const GioLibrary& gio = LoadGio(L"FindExecutable");
  std::string type;
  try {
    type = ContentType(gio, found.named, found.entry.Get(), found.stands.folder.Get(), found.stands.name, path,
                       L"FindExecutable");
  } catch (const Error&) {
    return std::nullopt;
  }
  // Like a Windows program, a file that can run by itself is its own program.
  if (S_ISREG(found.status.st_mode) && ::faccessat(found.entry.Get(), "", X_OK, AT_EMPTY_PATH) == 0 &&
      gio.contentTypeCanBeExecutable(type.c_str())) {
    return FromUtf8(AbsolutePath(native));
  }

  const auto application = OwnObject(gio, gio.appInfoGetDefaultForType(type.c_str(), FALSE));
  if (!application) return std::nullopt;
  const char* executable = gio.appInfoGetExecutable(application.get());
  if (executable == nullptr || *executable == '\0') return std::nullopt;
  const GText resolved = OwnText(gio, gio.findProgramInPath(executable));
  if (!resolved) return std::nullopt;
  return FromUtf8(AbsolutePath(resolved.get()));
}

std::wstring PosixFileVersion(const std::wstring& path) {
  FoundFile found;
  if (const SysResult looked = Find(ToNativePath(path), found); !looked) FailFile(L"GetFileVersion", path, looked);
  return PosixFileVersion(found.entry.Get(), found.stands.folder.Get(), found.stands.name, path);
}

std::wstring PosixFileVersion(int entryFd, int folder, const std::string& name, const std::wstring& path) {
  struct stat status {};
  if (::fstat(entryFd, &status) != 0) FailFile(L"GetFileVersion", path, SysResult::LastErrno());
  // Folders and other non-files have no version, as on Windows.
  if (!S_ISREG(status.st_mode)) return {};
  UniqueFd fd;
  if (const SysResult opened = OpenContents(folder, name, status, fd); !opened) {
    FailFile(L"GetFileVersion", path, opened);
  }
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
