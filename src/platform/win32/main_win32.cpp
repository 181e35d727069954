// Windows entry point: a GUI-subsystem program that shows no window but the help box.
#include "platform/win32/windows_api.h"

#include "frontend/start_up.h"
#include "platform/win32/platform_win32.h"
#include "text/text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // An empty card reader or CD drive named in a path must fail the command, not
  // stop the process with a "no disk" dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // Run elevated, korvo must not be led by a user's junction into what only
  // administrators may change.
  korvo::RefuseUntrustedRedirection();
  // Only letters beyond ASCII change case by the user's locale, and taking it is
  // hundreds of calls into the C runtime: most lines never need it.
  korvo::text::TakeUserLocaleOnFirstMapping();
  try {
    const auto platform = korvo::CreatePlatform();
    korvo::StartUp(*platform);
  } catch (...) {
    // Nothing is ever reported; the process always ends normally.
  }
  return 0;
}
