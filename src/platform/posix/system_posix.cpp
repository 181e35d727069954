// POSIX: process-wide calls (help output, attributes, one-level mkdir, associations).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix/associations_posix.h"
#include "platform/posix/attributes_posix.h"
#include "platform/posix/file_util_posix.h"
#include "platform/posix/platform_posix.h"
#include "platform/shared/unicode.h"
#include "platform/shared/wildcard.h"

namespace korvo {
namespace {

// A plain file is any entry that is not a folder (a link counts as what it points at).
bool IsPlainEntry(int folderFd, const char* name) {
  struct stat info {};
  if (::fstatat(folderFd, name, &info, 0) == 0) return !S_ISDIR(info.st_mode);
  return ::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

class PosixSystem : public System {
 public:
  explicit PosixSystem(std::vector<const char*> arguments) : arguments_(std::move(arguments)) {}

  // The arguments joined with single spaces stand for the one command-line text.
  // Built when asked rather than kept, so that the one text the caller takes
  // over is the only wide copy of a line that may be megabytes long.
  std::wstring CommandLineText() override {
    std::size_t bytes = 0;
    for (const char* argument : arguments_) bytes += std::strlen(argument) + 1;
    std::wstring text;
    text.reserve(bytes);
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
      if (i != 0) text += L' ';
      // Each argument is decoded alone: cut at a blank, UTF-8 decodes the same.
      text += FromUtf8(arguments_[i]);
    }
    return text;
  }
  void ShowMessage(const std::wstring& text, const std::wstring& title) override {
    // The title line, then each line ended by LF.
    std::string out = ToUtf8(title) + "\n";
    std::wstring body = text;
    std::size_t at = 0;
    while ((at = body.find(L"\r\n", at)) != std::wstring::npos) body.replace(at, 2, L"\n");
    out += ToUtf8(body) + "\n";
    // A reader that has gone away is no failure of ours: the write reports EPIPE
    // instead of the signal ending the process with a status other than 0.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    const bool ignoring = ::sigaction(SIGPIPE, &ignore, &previous) == 0;
    std::size_t written = 0;
    while (written < out.size()) {
      const ssize_t count = ::write(STDOUT_FILENO, out.data() + written, out.size() - written);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      written += static_cast<std::size_t>(count);
    }
    if (ignoring) ::sigaction(SIGPIPE, &previous, nullptr);
  }

  std::int32_t GetFileAttributes(const std::wstring& path) override {
    const auto native = NativePath(path);
    // A pattern is a name no file has, as for the Windows call.
    if (!native || HasWildcard(path)) return -1;
    return PosixGetAttributes(*native);
  }

  Outcome SetFileAttributes(const std::wstring& path, std::int32_t value) override {
    const auto native = NativePath(path);
    if (path.empty()) return ErrnoOutcome(ENOENT);
    if (!native || HasWildcard(path)) return Outcome(Reason::kInvalidName);
    const int failure = PosixSetAttributes(*native, value);
    return failure == 0 ? Outcome() : ErrnoOutcome(failure);
  }

  Outcome CreateDirectory(const std::wstring& path) override {
    auto native = NativePath(path);
    if (!native) return path.empty() ? ErrnoOutcome(ENOENT) : Outcome(Reason::kInvalidName);
    while (native->size() > 1 && EndsWithSeparator(*native)) native->pop_back();
    if (::mkdir(native->c_str(), 0777) == 0) return {};
    return ErrnoOutcome(errno);
  }

  int FindExecutable(const std::wstring& file, std::wstring& buffer) override {
    return PosixFindExecutable(file, buffer);
  }

  bool PlainFileExists(const std::wstring& path) override {
    const auto native = NativePath(path);
    if (!native || EndsWithSeparator(*native)) return false;
    const PathParts parts = SplitLast(*native);
    const std::wstring pattern = FromUtf8(parts.name);
    if (HasWildcard(FromUtf8(parts.folder))) return false;
    if (!HasWildcard(pattern)) return IsPlainEntry(AT_FDCWD, native->c_str());
    const UniqueFd folder(::open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return false;
    const UniqueDir stream = OpenDirStream(folder.Get());
    if (!stream) return false;
    while (const dirent* entry = ::readdir(stream.get())) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      if (MatchWildcard(pattern, FromUtf8(entry->d_name), false) && IsPlainEntry(folder.Get(), entry->d_name)) {
        return true;
      }
    }
    return false;
  }

  // Nothing but the help is ever printed on POSIX.
  void TraceFailure(const std::wstring&) override {}

 private:
  std::vector<const char*> arguments_;
};

}  // namespace

std::unique_ptr<System> CreatePosixSystem(std::vector<const char*> arguments) {
  return std::make_unique<PosixSystem>(std::move(arguments));
}

}  // namespace korvo
