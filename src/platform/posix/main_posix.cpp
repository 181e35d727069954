// POSIX entry point: runs the command line, always exits 0.
#include <clocale>

#include "frontend/start_up.h"
#include "platform/posix/platform_posix.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  try {
    const auto platform = korvo::CreatePosixPlatform(argc, argv);
    korvo::StartUp(*platform);
  } catch (...) {
    // Nothing is ever reported; the exit status is 0 whatever happened.
  }
  return 0;
}
