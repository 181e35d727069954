#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "../support/link_bytes.h"
#include "../support/lnkinfo.h"
#include "program.h"

namespace korvo::e2e {
namespace {

using korvo::testing::Lnkinfo;
using korvo::testing::LnkinfoUnavailable;
using korvo::testing::ReadAll;
using korvo::testing::U32;

std::string UniqueName(const char* stem) { return stem + std::to_string(std::random_device()()); }

// The Wine prefix the runs use: the one wine-run is handed, else its default.
std::filesystem::path WinePrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') return prefix;
  const char* tmp = std::getenv("TMPDIR");
  return std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
         ("korvo-wine-" + std::to_string(::getuid()));
}

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = program.Unavailable(); !why.empty()) GTEST_SKIP() << why;
    if (const auto why = LnkinfoUnavailable(); !why.empty()) GTEST_SKIP() << why;
    // Natively the desktop is redirected into the scratch folder through the XDG settings.
    program.MakeFile("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
    program.MakeFolder("Desk");
    if (!program.UnderWine())
      environment = {"HOME=" + program.Root().string(), "XDG_CONFIG_HOME=" + (program.Root() / "config").string()};
  }

  // Where a file written to the desktop lands, seen from Linux.
  std::filesystem::path DesktopFile(const std::string& name) const {
    if (!program.UnderWine()) return program.Root() / "Desk" / name;
    std::error_code ignored;
    for (const auto& user : std::filesystem::directory_iterator(WinePrefix() / "drive_c" / "users", ignored)) {
      auto candidate = user.path() / "Desktop" / name;
      if (std::filesystem::exists(candidate)) return candidate;
    }
    return {};
  }

  Program program;
  std::vector<std::string> environment;
};

TEST_F(Shortcuts, DesktopLinkReadsBackFieldForField) {
  const std::string name = UniqueName("Editor");
  const auto result = program.Run("/lnk destination=desktop; name=" + name +
                                      "; path=C:\\Tools\\ed.exe; winstyle=max; hotkey=CTRL+ALT+E; "
                                      "icon=C:\\Tools\\ed.exe,1; workdir=C:\\Tools; description=The editor",
                                  environment);
  EXPECT_EQ(result.exitStatus, 0);
  const auto file = DesktopFile(name + ".lnk");
  ASSERT_FALSE(file.empty()) << "no " << name << ".lnk on the desktop";
  auto fields = Lnkinfo(file);
  const std::string bytes = ReadAll(file);
  std::filesystem::remove(file);
  EXPECT_EQ(fields["Local path"], "C:\\Tools\\ed.exe");
  EXPECT_EQ(fields["Working directory"], "C:\\Tools");
  EXPECT_EQ(fields["Description"], "The editor");
  EXPECT_EQ(fields["Icon location"], "C:\\Tools\\ed.exe");
  EXPECT_EQ(fields["Icon index"], "1");
  ASSERT_GE(bytes.size(), 0x4Cu);
  EXPECT_EQ(U32(bytes, 0x3C), 3u);
  EXPECT_EQ(U32(bytes, 0x40) & 0xFFFF, 0x0645u);
}

TEST_F(Shortcuts, SubfolderIsMadeAndAMissingSecondLevelFailsOnlyThatCommand) {
  program.MakeFolder("links");
  const auto result =
      program.Run("/lnk destination=" + program.Path("links") +
                      "; name=a; path=C:\\a.exe; folder=Sub###/lnk destination=" + program.Path("links") +
                      "; name=b; path=C:\\b.exe; folder=A\\B###/url destination=" + program.Path("links") +
                      "; name=Home; path=http://example.com/",
                  environment);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "");
  ASSERT_TRUE(program.Exists("links/Sub/a.lnk"));
  EXPECT_EQ(Lnkinfo(program.Root() / "links/Sub/a.lnk")["Local path"], "C:\\a.exe");
  EXPECT_FALSE(program.Exists("links/A"));
  EXPECT_EQ(program.Read("links/Home.url"), "[InternetShortcut]\r\nURL=http://example.com/\r\n");
}

TEST_F(Shortcuts, EmptyBaseFolderIsTheRootOfTheCurrentDrive) {
  if (!program.UnderWine()) GTEST_SKIP() << "natively that is the file-system root; under Wine it is the prefix's C:";
  // A working folder inside the prefix's drive C: makes C:\ the current drive's root.
  const auto driveC = WinePrefix() / "drive_c";
  if (!std::filesystem::exists(driveC)) GTEST_SKIP() << "no Wine prefix at " << driveC;
  const std::string previous = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
  const auto scratch = driveC / UniqueName("korvo-e2e-tmp");
  std::filesystem::create_directories(scratch);
  ::setenv("TMPDIR", scratch.c_str(), 1);
  {
    Program onDriveC;
    previous.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", previous.c_str(), 1);
    const std::string name = UniqueName("rootlink");
    const std::string line = "/lnk destination=nowhere; name=" + name + "; path=C:\\a.exe";
    onDriveC.Run(line, {"KORVO_TRACE=" + onDriveC.Path("trace.log")});
    const auto file = driveC / (name + ".lnk");
    EXPECT_TRUE(std::filesystem::exists(file));
    // The trace's done line says where the shortcut went.
    EXPECT_NE(onDriveC.Read("trace.log").find("1 " + line + " -> done, wrote \\" + name + ".lnk\n"), std::string::npos)
        << onDriveC.Read("trace.log");
    EXPECT_EQ(Lnkinfo(file)["Local path"], "C:\\a.exe");
    std::filesystem::remove(file);
  }
  std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace korvo::e2e
