#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program.h"

namespace korvo::e2e {
namespace {

// Runs a shell command and gives its standard output.
std::string Capture(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, count);
    pclose(pipe);
  }
  return output;
}

// Natively the store lives in the scratch folder; under Wine the keys go into the
// prefix's registry, so each test removes the keys it used.
class RegistryE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = program.Unavailable(); !why.empty()) GTEST_SKIP() << why;
    wineTool_ = program.ToolRunner();
    RemoveKeys();
  }
  void TearDown() override { RemoveKeys(); }

  RunResult Run(const std::string& commandLine) const {
    return program.Run(commandLine, {"XDG_DATA_HOME=" + (program.Root() / "data").string()});
  }
  // Wine's own reg.exe (the 64-bit one beside a 32-bit program), run in the same prefix.
  std::string WineReg(const std::string& arguments) const {
    return Capture("'" + wineTool_ + "' reg " + arguments + " 2>/dev/null");
  }
  void RemoveKeys() const {
    if (!program.UnderWine()) return;
    WineReg("delete 'HKCU\\Software\\Demo' /f");
    WineReg("delete 'HKLM\\Software\\Wow6432Node\\KorvoE2e' /f");
    WineReg("delete 'HKLM\\Software\\KorvoE2e' /f");
  }

  Program program;
  std::string wineTool_;
};

TEST_F(RegistryE2e, WrittenNumberIsBackedUpAsItsTextAndAHash) {
  const auto result =
      Run("/reg [+] HKCU\\Software\\Demo\\Count; 5; DWORD###/reg [R] HKCU\\Software\\Demo\\Count } out.txt");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(program.Read("out.txt"), "5#\r\n");
}

TEST_F(RegistryE2e, BackupsReplaceOrAppendAndAMissingValueOpensNoFile) {
  program.MakeFile("log.txt", "earlier\r\n");
  Run("/reg [+] HKCU\\Software\\Demo\\Title; Hello###"
      "/reg [+] hkcu\\software\\demo\\Neg; -2147483648; dword###"
      "/reg [R] HKCU\\Software\\Demo\\Title }} log.txt###"
      "/reg [R] HKCU\\SOFTWARE\\DEMO\\NEG }} log.txt###"
      "/reg [R] HKCU\\Software\\Demo\\Title } one.txt###"
      "/reg [R] HKCU\\Software\\Demo\\Missing } none.txt###"
      "/reg [R] HKCU\\Software\\Demo\\Title");
  EXPECT_EQ(program.Read("log.txt"), "earlier\r\nHello#\r\n-2147483648#\r\n");
  EXPECT_EQ(program.Read("one.txt"), "Hello#\r\n");
  EXPECT_FALSE(program.Exists("none.txt"));
}

TEST_F(RegistryE2e, DeletedValuesAndKeysAreGoneAndBadNumbersWriteNothing) {
  Run("/reg [+] HKCU\\Software\\Demo\\Sub\\V; x###"
      "/reg [+] HKCU\\Software\\Demo\\Keep; y###"
      "/reg [+] HKCU\\Software\\Demo\\Bad; abc; DWORD###"
      "/reg [+] HKCU\\Software\\Demo\\Huge; 2147483648; DWORD###"
      "/reg [-] HKCU\\Software\\Demo\\###"  // refused: it has a subkey
      "/reg [-] HKCU\\Software\\Demo\\Sub\\###"
      "/reg [R] HKCU\\Software\\Demo\\Sub\\V } sub.txt###"
      "/reg [R] HKCU\\Software\\Demo\\Bad } bad.txt###"
      "/reg [R] HKCU\\Software\\Demo\\Huge } huge.txt###"
      "/reg [R] HKCU\\Software\\Demo\\Keep } keep.txt");
  EXPECT_FALSE(program.Exists("sub.txt"));
  EXPECT_FALSE(program.Exists("bad.txt"));
  EXPECT_FALSE(program.Exists("huge.txt"));
  EXPECT_EQ(program.Read("keep.txt"), "y#\r\n");
}

TEST_F(RegistryE2e, WinesRegSeesTheValuesWritten) {
  if (!program.UnderWine()) GTEST_SKIP() << "reg.exe exists only under Wine";
  Run("/reg [+] HKCU\\Software\\Demo\\Count; 5; DWORD###"
      "/reg [+] HKCU\\Software\\Demo\\Title; Hello###"
      "/reg [+] HKCU\\Software\\Demo\\Flags; 1; BINARY###"
      "/reg [+] HKCU\\Software\\Demo\\Path; %TEMP%\\x; REG_EXPAND_SZ###"
      "/reg [+] HKCU\\Software\\Demo\\Big; 4294967296; REG_QWORD###"
      "/reg [+] HKCU\\Software\\Demo\\; default###"
      "/reg [+] HKCU\\Software\\Demo\\Gone; x###"
      "/reg [-] HKCU\\Software\\Demo\\Gone");
  const std::string listing = WineReg("query 'HKCU\\Software\\Demo'");
  EXPECT_NE(listing.find("Count    REG_DWORD    0x5"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Title    REG_SZ    Hello"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Flags    REG_BINARY    01000000\r"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Path    REG_EXPAND_SZ    %TEMP%\\x"), std::string::npos) << listing;
  // Wine 8's reg.exe prints "(null)" for any 64-bit value; the layer test checks its bytes.
  EXPECT_NE(listing.find("Big    REG_QWORD    "), std::string::npos) << listing;
  EXPECT_NE(listing.find("(Default)    REG_SZ    default"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Gone"), std::string::npos) << listing;
}

// HKLM is the 32-bit view for both builds: the i686 program gets it from WOW64's redirection,
// the x86_64 one asks for it. HKLM64 is the 64-bit view. Each is read back by the program
// itself and by the 64-bit reg.exe.
TEST_F(RegistryE2e, MachineKeysGoToThe32BitViewAndHklm64ToThe64Bit) {
  if (!program.UnderWine()) GTEST_SKIP() << "registry views exist only on Windows";
  Run("/reg [+] HKLM\\Software\\KorvoE2e\\View; 32###/reg [+] HKLM64\\Software\\KorvoE2e\\Native; 64###"
      "/reg [R] HKLM\\Software\\KorvoE2e\\View } view.txt###/reg [R] HKLM64\\Software\\KorvoE2e\\Native } native.txt###"
      "/reg [R] HKLM\\Software\\KorvoE2e\\Native } crossed.txt###/reg [R] HKLM64\\Software\\KorvoE2e\\View } "
      "crossed.txt");
  EXPECT_EQ(program.Read("view.txt"), "32#\r\n");
  EXPECT_EQ(program.Read("native.txt"), "64#\r\n");
  EXPECT_FALSE(program.Exists("crossed.txt")) << program.Read("crossed.txt");
  const std::string redirected = WineReg("query 'HKLM\\Software\\Wow6432Node\\KorvoE2e'");
  EXPECT_NE(redirected.find("View    REG_SZ    32"), std::string::npos) << redirected;
  EXPECT_EQ(redirected.find("Native"), std::string::npos) << redirected;
  const std::string native = WineReg("query 'HKLM\\Software\\KorvoE2e'");
  EXPECT_NE(native.find("Native    REG_SZ    64"), std::string::npos) << native;
  EXPECT_EQ(native.find("View"), std::string::npos) << native;
}

// 32-bit Windows has one registry view: HKLM, HKLM32 and HKLM64 name the same key there.
// Runs where KORVO_WINE_WIN32_PREFIX names a WINEARCH=win32 prefix (the i686 suite's).
TEST_F(RegistryE2e, OnA32BitSystemEveryMachineViewIsTheSameKey) {
  const char* prefix = std::getenv("KORVO_WINE_WIN32_PREFIX");
  if (!program.UnderWine() || prefix == nullptr || *prefix == '\0') {
    GTEST_SKIP() << "needs the 32-bit program and a WINEARCH=win32 prefix (KORVO_WINE_WIN32_PREFIX)";
  }
  const std::vector<std::string> win32 = {"WINEARCH=win32", std::string("WINEPREFIX=") + prefix};
  // Whatever an earlier run left goes first.
  const auto result = program.Run(
      "/reg [-] HKLM\\Software\\KorvoE2e\\Plain###/reg [-] HKLM\\Software\\KorvoE2e\\Wide###"
      "/reg [+] HKLM\\Software\\KorvoE2e\\Plain; a###/reg [+] HKLM64\\Software\\KorvoE2e\\Wide; b###"
      "/reg [R] HKLM64\\Software\\KorvoE2e\\Plain } plain.txt###/reg [R] HKLM32\\Software\\KorvoE2e\\Wide } wide.txt###"
      "/reg [-] HKLM\\Software\\KorvoE2e\\Plain###/reg [-] HKLM32\\Software\\KorvoE2e\\Wide###"
      "/reg [-] HKLM64\\Software\\KorvoE2e\\###/reg [R] HKLM\\Software\\KorvoE2e\\Plain } gone.txt",
      win32);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(program.Read("plain.txt"), "a#\r\n");
  EXPECT_EQ(program.Read("wide.txt"), "b#\r\n");
  EXPECT_FALSE(program.Exists("gone.txt"));
}

TEST_F(RegistryE2e, ADamagedStoreFailsTheCommandOnlyAndStaysAsItWas) {
  if (program.UnderWine()) GTEST_SKIP() << "the store file is the POSIX layer's";
  const std::string garbage(8192, '\x5A');
  program.MakeFile("data/korvo/registry.sqlite3", garbage);
  program.MakeFile("log.txt", "earlier\r\n");
  Run("/reg [+] HKCU\\Software\\Demo\\V; x###/reg [R] HKCU\\Software\\Demo\\V }} log.txt###/mkdir " +
      program.Path("after"));
  EXPECT_EQ(program.Read("data/korvo/registry.sqlite3"), garbage);
  EXPECT_EQ(program.Read("log.txt"), "earlier\r\n");
  EXPECT_TRUE(program.Exists("after"));
}

TEST_F(RegistryE2e, EightProgramsWritingAtOnceLoseNothing) {
  if (program.UnderWine()) GTEST_SKIP() << "checks korvo's own store; Windows serialises registry writers itself";
  constexpr int kPrograms = 8;
  constexpr int kValues = 200;
  std::vector<std::thread> runs;
  for (int p = 0; p < kPrograms; ++p) {
    runs.emplace_back([this, p] {
      std::string line;
      for (int v = 0; v < kValues; ++v) {
        line += (v ? "###" : "") + std::string("/reg [+] HKCU\\Software\\Load\\P") + std::to_string(p) + "\\V" +
                std::to_string(v) + "; " + std::to_string(p * 1000 + v) + "; DWORD";
      }
      Run(line);
    });
  }
  for (auto& run : runs) run.join();

  std::string readBack;
  std::set<std::string> expected;
  for (int p = 0; p < kPrograms; ++p) {
    for (int v = 0; v < kValues; ++v) {
      readBack += (readBack.empty() ? "" : "###") + std::string("/reg [R] HKCU\\Software\\Load\\P") +
                  std::to_string(p) + "\\V" + std::to_string(v) + " }} all.txt";
      expected.insert(std::to_string(p * 1000 + v) + "#");
    }
  }
  Run(readBack);
  std::set<std::string> found;
  std::ifstream in(program.Root() / "all.txt", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    found.insert(line);
  }
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace korvo::e2e
