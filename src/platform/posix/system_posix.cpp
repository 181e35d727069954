// POSIX: process-wide calls (command-line text, help output).
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix/platform_posix.h"
#include "text/unicode.h"

namespace korvo {
namespace {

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

  // Nothing but the help is ever printed on POSIX.
  void TraceFailure(const std::wstring&) override {}

 private:
  std::vector<const char*> arguments_;
};

}  // namespace

std::unique_ptr<System> CreateSystem(std::vector<const char*> arguments) {
  return std::make_unique<PosixSystem>(std::move(arguments));
}

}  // namespace korvo
