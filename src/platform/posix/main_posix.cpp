// POSIX entry point: runs the command line, always exits 0.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "frontend/help.h"
#include "frontend/start_up.h"
#include "platform/posix/platform_posix.h"
#include "text/text.h"

#define KORVO_STRINGIFY2(x) #x
#define KORVO_STRINGIFY(x) KORVO_STRINGIFY2(x)

namespace {

// What --help adds after the help lines: how to see what korvo did, and where the manual is.
constexpr const wchar_t* kLinuxHelpLine =
    L"KORVO_TRACE=/absolute/file (or 1: standard error) traces every command; more in: man korvo";

// "--help" and "--version" as the whole line are what Linux users type; neither holds
// a "/", so neither ran anything before. Anything else, "/?" included, goes to StartUp.
bool AnswerLinuxConvention(korvo::Platform& platform) {
  korvo::System& system = platform.GetSystem();
  const std::wstring commandLine = system.CommandLineText();
  if (commandLine == L"--help") {
    system.ShowMessage(korvo::HelpText() + L"\r\n" + kLinuxHelpLine, korvo::HelpTitle());
    return true;
  }
  if (commandLine == L"--version") {
    std::fputs("korvo " KORVO_STRINGIFY(KORVO_VERSION_MAJOR) "." KORVO_STRINGIFY(
                   KORVO_VERSION_MINOR) "." KORVO_STRINGIFY(KORVO_VERSION_PATCH) "\n",
               stdout);
    std::fflush(stdout);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Reading the user's locale is most of what a short run costs (a dozen files, the
  // alias list): it is taken where something first reads it (case beyond ASCII,
  // dates, the text-file character set, system messages, GIO).
  korvo::text::TakeUserLocaleOnFirstMapping();
  // A file past the size limit fails its write (EFBIG) and that command alone,
  // instead of ending the process and the rest of the batch.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const auto platform = korvo::CreatePlatform(argc, argv);
    // Either word is the whole line, one argument: no other line is decoded twice to learn it is neither.
    const bool convention =
        argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0);
    if (!convention || !AnswerLinuxConvention(*platform)) korvo::StartUp(*platform);
  } catch (...) {
    // Nothing is ever reported; the exit status is 0 whatever happened.
  }
  return 0;
}
