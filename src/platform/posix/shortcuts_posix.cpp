// POSIX: special folders and shortcut files.
#include "platform/posix/shortcuts_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "platform/formats/lnk_writer.h"
#include "platform/formats/special_folders.h"
#include "platform/formats/url_writer.h"
#include "platform/posix/platform_posix.h"
#include "platform/wildcard.h"

namespace korvo {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string HomeFolder() {
  std::string home = Variable("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    home = found->pw_dir;
  }
  return home;
}

std::wstring Reason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return L"path not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return L"access denied";
    case ENAMETOOLONG:
      return L"name too long";
    case ENOSPC:
      return L"disk full";
    default:
      return FromUtf8(std::strerror(error));
  }
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Creates or replaces the file with these bytes.
void WriteWholeFile(const std::wstring& operation, const std::wstring& path, const std::string& bytes) {
  FileDescriptor file(::open(ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.Get() < 0) throw Error(operation, path, Reason(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw Error(operation, path, Reason(errno));
    }
    written += static_cast<std::size_t>(count);
  }
  if (::close(file.Release()) != 0) throw Error(operation, path, Reason(errno));
}

bool IsRegularFile(const std::string& nativePath) {
  struct stat status {};
  return ::stat(nativePath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::wstring PosixSpecialFolder(const std::wstring& name) {
  XdgEnvironment environment;
  environment.home = HomeFolder();
  environment.configHome = Variable("XDG_CONFIG_HOME");
  environment.dataHome = Variable("XDG_DATA_HOME");
  if (environment.home.empty()) throw Error(L"SpecialFolders", name, L"no home folder");
  std::ifstream file(XdgConfigHome(environment) + "/user-dirs.dirs", std::ios::binary);
  const std::string userDirs((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto folder = XdgSpecialFolder(name, environment, userDirs);
  if (!folder) throw Error(L"SpecialFolders", name, L"no such special folder");
  return FromUtf8(*folder);
}

void PosixSaveLink(const std::wstring& path, const LinkProperties& properties) {
  const auto fields = ToLnkFields(properties);
  if (!fields) throw Error(L"SaveLink", path, L"invalid hotkey " + properties.hotkey);
  const auto bytes = WriteLnk(*fields);
  if (!bytes) throw Error(L"SaveLink", path, L"text too long");
  WriteWholeFile(L"SaveLink", path, *bytes);
}

void PosixSaveUrl(const std::wstring& path, const std::wstring& url) {
  WriteWholeFile(L"SaveUrl", path, UrlFileBytes(url));
}

bool PosixPlainFileExists(const std::wstring& path) {
  const std::string native = ToNativePath(path);
  const auto slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
  const std::wstring pattern = FromUtf8(slash == std::string::npos ? native : native.substr(slash + 1));
  if (!HasWildcard(pattern)) return IsRegularFile(native);
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
  if (directory == nullptr) return false;
  while (const dirent* entry = ::readdir(directory.get())) {
    if (MatchWildcard(pattern, FromUtf8(entry->d_name), false) &&
        IsRegularFile((folder == "." ? std::string() : folder) + entry->d_name)) {
      return true;
    }
  }
  return false;
}

}  // namespace korvo
