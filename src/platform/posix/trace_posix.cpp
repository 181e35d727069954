// POSIX: where the trace goes, its clock and the process id.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix/handle_posix.h"
#include "platform/posix/in_place_posix.h"
#include "platform/posix/platform_posix.h"
#include "platform/posix/reach_posix.h"

namespace korvo {
namespace {

class PosixTraceOutput : public TraceOutput {
 public:
  // `owned` is closed on release; standard error is not.
  PosixTraceOutput(int fd, bool owned) : fd_(fd), owned_(owned ? fd : -1) {}

  UtcTime Now() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    ::gmtime_r(&now.tv_sec, &parts);
    return {parts.tm_year + 1900,
            parts.tm_mon + 1,
            parts.tm_mday,
            parts.tm_hour,
            parts.tm_min,
            parts.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
  }

  std::uint64_t ProcessId() override { return static_cast<std::uint64_t>(::getpid()); }

  wchar_t PathSeparator() const override { return L'/'; }

  void AppendLine(std::string_view line) override {
    // A reader of standard error that has gone away must not end the process
    // (its status would no longer be 0): the write reports EPIPE instead.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    const bool ignoring = ::sigaction(SIGPIPE, &ignore, &previous) == 0;
    // One write per line, never a second for a rest: with O_APPEND, lines of
    // processes sharing the file then never interleave inside a line.
    while (::write(fd_, line.data(), line.size()) < 0 && errno == EINTR) {
    }
    if (ignoring) ::sigaction(SIGPIPE, &previous, nullptr);
  }

 private:
  int fd_;
  UniqueFd owned_;
};

}  // namespace

std::unique_ptr<TraceOutput> OpenPosixTrace(const char* value) {
  if (value == nullptr || *value == '\0') return nullptr;
  if (std::strcmp(value, "1") == 0 || std::strcmp(value, "2") == 0 || std::strcmp(value, "true") == 0) {
    return std::make_unique<PosixTraceOutput>(STDERR_FILENO, false);
  }
  if (value[0] != '/') return nullptr;
  // Like korvo's other appends: reached as every path is, a link (symbolic or a
  // second name) is refused, only a regular file is written (a FIFO with no
  // reader must not block the run), and a file korvo finds rather than makes must
  // pass the checks of a change in place.
  Reached place;
  if (!ReachParent(value, place)) return nullptr;
  const int folder = place.folder.Get();
  const char* name = place.name.c_str();
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  bool made = false;
  UniqueFd file(::openat(folder, name, kFlags));
  if (!file && errno == ENOENT) {
    file = UniqueFd(::openat(folder, name, kFlags | O_CREAT | O_EXCL, 0666));
    made = static_cast<bool>(file);
  }
  if (!file) return nullptr;
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return nullptr;
  if (!made && !InPlaceRefusal(folder, info)) return nullptr;
  return std::make_unique<PosixTraceOutput>(file.Release(), true);
}

}  // namespace korvo
