// POSIX: process-wide calls (help output, attributes, one-level mkdir, associations).
#include <cstdio>

#include "platform/posix/platform_posix.h"

namespace korvo {
namespace {

class PosixSystem : public System {
 public:
  explicit PosixSystem(std::wstring commandLine) : commandLine_(std::move(commandLine)) {}
  std::wstring CommandLineText() override { return commandLine_; }
  void ShowMessage(const std::wstring& text, const std::wstring& title) override {
    // The title line, then each line ended by LF.
    std::string out = ToUtf8(title) + "\n";
    std::wstring body = text;
    std::size_t at = 0;
    while ((at = body.find(L"\r\n", at)) != std::wstring::npos) body.replace(at, 2, L"\n");
    out += ToUtf8(body) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
  std::int32_t GetFileAttributes(const std::wstring&) override { return -1; }
  bool SetFileAttributes(const std::wstring&, std::int32_t) override { return false; }
  bool CreateDirectory(const std::wstring&) override { return false; }
  int FindExecutable(const std::wstring&, std::wstring& buffer) override {
    buffer.assign(1, L'\0');
    return 31;
  }
  bool PlainFileExists(const std::wstring&) override { return false; }
  void TraceFailure(const std::wstring&) override {}

 private:
  std::wstring commandLine_;
};

}  // namespace

std::unique_ptr<System> CreatePosixSystem(std::wstring commandLine) {
  return std::make_unique<PosixSystem>(std::move(commandLine));
}

}  // namespace korvo
