// Linux: the main of the test programs that run the real POSIX layer, in process or as
// build/native/korvo; CI runs them as root, so they are confined before any test runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
  korvo::testing::ConfineToScratch(WineFolders());
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The confined server must not serve the next program.
  if (RunsWine()) {
    [[maybe_unused]] const int ended = std::system((std::string(kWineServer) + " -w 2>/dev/null").c_str());
  }
  return result;
}
