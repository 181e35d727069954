// POSIX: type descriptions and associated programs from the shared MIME
// database and the desktop's default applications (GIO); versions of Windows
// programs from their PE version resource.
#include "platform/posix/associations_posix.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/formats/pe_version.h"
#include "platform/posix/platform_posix.h"

#if defined(__SANITIZE_ADDRESS__)
// GIO loads the MIME database once and keeps it for the life of the process;
// the leak checker would report that cache at every exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgio-2.0.so\n"; }
#endif

namespace korvo {
namespace {

// FindExecutable's buffer and result numbers, as shell32 defines them.
constexpr std::size_t kProgramBufferSize = 260;
constexpr int kFound = 42;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kNoAssociation = 31;

constexpr const char* kFolderContentType = "inode/directory";

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GText = std::unique_ptr<gchar, GFree>;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::wstring ReasonOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return L"file not found";
    case EACCES:
    case EPERM:
      return L"access denied";
    default:
      return FromUtf8(std::strerror(error));
  }
}

// The content type of an existing file; the file's name and, when readable,
// its first bytes decide it.
std::string ContentType(const std::wstring& path, const std::string& native, const wchar_t* operation) {
  GObjectPtr<GFile> file(g_file_new_for_path(native.c_str()));
  GError* rawError = nullptr;
  GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, &rawError));
  const std::unique_ptr<GError, GErrorFree> error(rawError);
  if (!info) {
    const bool missing = error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    throw Error(operation, path, missing ? L"file not found" : FromUtf8(error ? error->message : "unreadable"));
  }
  const char* type = g_file_info_get_content_type(info.get());
  return type != nullptr ? type : "application/octet-stream";
}

// 0, or the errno of a path that cannot be looked at.
int StatError(const std::string& native, struct stat& status) {
  if (native.empty()) return ENOENT;
  return stat(native.c_str(), &status) == 0 ? 0 : errno;
}

std::string AbsolutePath(const std::string& native) {
  GObjectPtr<GFile> file(g_file_new_for_path(native.c_str()));
  GText absolute(g_file_get_path(file.get()));
  return absolute ? std::string(absolute.get()) : native;
}

// The program's absolute path, NUL-ended, at the start of the buffer; a result
// that does not fit counts as no association rather than a cut-off path.
int Answer(std::wstring& buffer, int result, const std::string& program = {}) {
  if (buffer.size() < kProgramBufferSize) buffer.resize(kProgramBufferSize, L' ');
  const std::wstring text = FromUtf8(program);
  if (result <= 32 || text.size() + 1 > kProgramBufferSize) {
    buffer[0] = L'\0';
    return result <= 32 ? result : kNoAssociation;
  }
  buffer.replace(0, text.size() + 1, text + L'\0');
  return result;
}

}  // namespace

std::wstring PosixTypeDescription(const std::wstring& path, bool folder) {
  const std::string type = folder ? kFolderContentType : ContentType(path, ToNativePath(path), L"Type");
  GText description(g_content_type_get_description(type.c_str()));
  if (!description) throw Error(L"Type", path, L"no type description");
  return FromUtf8(description.get());
}

int PosixFindExecutable(const std::wstring& file, std::wstring& buffer) {
  const std::string native = ToNativePath(file);
  struct stat status {};
  if (const int error = StatError(native, status); error != 0) {
    return Answer(buffer, error == ENOTDIR ? kPathNotFound : error == EACCES ? kAccessDenied : kFileNotFound);
  }
  if (S_ISDIR(status.st_mode)) return Answer(buffer, kNoAssociation);

  std::string type;
  try {
    type = ContentType(file, native, L"FindExecutable");
  } catch (const Error&) {
    return Answer(buffer, kFileNotFound);
  }
  // Like a Windows program, a file that can run by itself is its own program.
  if (S_ISREG(status.st_mode) && access(native.c_str(), X_OK) == 0 && g_content_type_can_be_executable(type.c_str())) {
    return Answer(buffer, kFound, AbsolutePath(native));
  }

  GObjectPtr<GAppInfo> application(g_app_info_get_default_for_type(type.c_str(), FALSE));
  if (!application) return Answer(buffer, kNoAssociation);
  const char* executable = g_app_info_get_executable(application.get());
  if (executable == nullptr || *executable == '\0') return Answer(buffer, kNoAssociation);
  GText resolved(g_find_program_in_path(executable));
  if (!resolved) return Answer(buffer, kNoAssociation);
  return Answer(buffer, kFound, AbsolutePath(resolved.get()));
}

std::wstring PosixFileVersion(const std::wstring& path) {
  const std::string native = ToNativePath(path);
  struct stat status {};
  if (const int error = StatError(native, status); error != 0) throw Error(L"GetFileVersion", path, ReasonOf(error));
  // Folders and other non-files have no version, as on Windows.
  if (!S_ISREG(status.st_mode)) return {};
  const Descriptor fd(open(native.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) throw Error(L"GetFileVersion", path, ReasonOf(errno));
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
