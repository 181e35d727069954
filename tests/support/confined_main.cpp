// Linux: the main of the test programs that run the real POSIX layer, in process or as
// build/native/korvo; CI runs them as root, so they are confined before any test runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "confine_posix.h"

namespace {

namespace fs = std::filesystem;

const char kWineServer[] = "/usr/lib/wine/wineserver";

bool RunsWine() {
  const char* wineRun = std::getenv("KORVO_WINE_RUN");
  return wineRun != nullptr && *wineRun != '\0';
}

// What Wine writes while korvo.exe runs: its prefix (where cmake/wine-run takes it, which
// must not move into the scratch folder) and its server's folder. Both are made here, while
// that is still allowed.
std::vector<fs::path> WineFolders() {
  if (!RunsWine()) return {};
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || *prefix == '\0') {
    const char* tmp = std::getenv("TMPDIR");
    const std::string chosen =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/korvo-wine-" + std::to_string(getuid());
    setenv("WINEPREFIX", chosen.c_str(), 1);
    prefix = std::getenv("WINEPREFIX");
  }
  std::error_code ignored;
  fs::create_directories(prefix, ignored);
  // Wine links the prefix's Desktop, Documents and the like to the home folder. A test
  // must not write there (and a confined one cannot): they become folders of the prefix.
  for (const auto& user : fs::directory_iterator(fs::path(prefix) / "drive_c" / "users", ignored)) {
    for (const auto& entry : fs::directory_iterator(user.path(), ignored)) {
      if (!entry.is_symlink(ignored)) continue;
      const auto target = fs::read_symlink(entry.path(), ignored);
      if (target.is_absolute() && !target.string().starts_with(prefix)) {
        fs::remove(entry.path(), ignored);
        fs::create_directory(entry.path(), ignored);
      }
    }
  }
  const fs::path server = "/tmp/.wine-" + std::to_string(getuid());
  mkdir(server.c_str(), 0700);
  // A server that an unconfined program started would do korvo.exe's file calls unconfined:
  // end it, so that the first run here starts a confined one. Ended, not waited for: a suite
  // may keep one running for its whole run (the i686 suites do), and it would never end.
  [[maybe_unused]] const int ended =
      std::system((std::string(kWineServer) + " -k 2>/dev/null; " + kWineServer + " -w 2>/dev/null").c_str());
  return {prefix, server};
}

// The i686 program runs under QEMU registered in a user namespace of its own, which a confined
// program may not make (it may neither write its id maps nor mount): it is made here, before
// confinement, and held for as long as this program runs; each run only enters it.
void HoldWine32Namespace() {
  for (const char* name : {"KORVO_WINE_RUN", "KORVO_WINE32_RUN"}) {
    const char* runner = std::getenv(name);
    if (runner == nullptr || !std::string_view(runner).ends_with("wine32-run")) continue;
    const std::string command = std::string(runner) + " --hold " + std::to_string(getpid());
    FILE* output = popen(command.c_str(), "r");
    char holder[64] = {};
    if (output == nullptr || std::fgets(holder, sizeof holder, output) == nullptr) {
      std::fprintf(stderr, "cannot make the namespace the i686 program runs in (%s)\n", command.c_str());
      std::exit(1);
    }
    pclose(output);
    holder[std::strcspn(holder, "\n")] = '\0';
    // Opened now and inherited by every run: confined, this program may not open it (Landlock
    // keeps a confined process from looking into one outside its domain).
    const int namespaceFile = open(holder, O_RDONLY);
    if (namespaceFile < 0) {
      std::fprintf(stderr, "cannot open %s: %s\n", holder, std::strerror(errno));
      std::exit(1);
    }
    setenv("KORVO_WINE32_HOLDER", ("/proc/self/fd/" + std::to_string(namespaceFile)).c_str(), 1);
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  HoldWine32Namespace();
  korvo::testing::ConfineToScratch(WineFolders());
  // One confined server, kept for the whole program: a server left to end by itself shuts
  // Wine's own processes down after every quiet spell, and a run that starts meanwhile races
  // that shutdown.
  if (RunsWine()) {
    [[maybe_unused]] const int started =
        std::system((std::string(kWineServer) + " -p </dev/null >/dev/null 2>&1").c_str());
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The confined server must not serve the next program.
  if (RunsWine()) {
    [[maybe_unused]] const int ended =
        std::system((std::string(kWineServer) + " -k 2>/dev/null; " + kWineServer + " -w 2>/dev/null").c_str());
  }
  return result;
}
