#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "../../support/lnkinfo.h"
#include "layer.h"
#include "link_bytes.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

std::wstring SplitIconText(const std::wstring& location) { return location.substr(0, location.rfind(L',')); }

TEST(ShortcutsPosix, LinksReadBackWithLnkinfo) {
  if (const auto why = LnkinfoUnavailable(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* file;
    const wchar_t* target;
    const wchar_t* workdir;
    const wchar_t* description;
    const wchar_t* icon;
    const char* localPath;
    const char* iconIndex;
  };
  const Case cases[] = {
      {"editor.lnk", L"C:\\Tools\\ed.exe", L"C:\\Tools", L"Editor", L"C:\\Tools\\ed.ico,1", "C:\\Tools\\ed.exe", "1"},
      {"ru.lnk", L"D:\\Документы\\отчёт.txt", L"D:\\Документы", L"Отчёт", L"C:\\i.ico,-2", "D:\\Документы\\отчёт.txt",
       "-2"},
      {"linux.lnk", L"/usr/bin/ed", L"/tmp", L"", L"", "/usr/bin/ed", "0"},
  };
  ScopedFolder folder;
  auto shell = CreateLayer()->CreateShell();
  for (const auto& c : cases) {
    LinkProperties properties;
    properties.targetPath = c.target;
    properties.workingDirectory = c.workdir;
    properties.description = c.description;
    properties.iconLocation = c.icon;
    shell->SaveLink(folder.Path(), FromUtf8(c.file), properties);
    auto fields = Lnkinfo(folder.Native(FromUtf8(c.file)));
    ASSERT_FALSE(fields.empty()) << c.file;
    EXPECT_EQ(fields["Local path"], c.localPath) << c.file;
    EXPECT_EQ(fields["Working directory"], ToUtf8(c.workdir)) << c.file;
    EXPECT_EQ(fields["Description"], ToUtf8(c.description)) << c.file;
    EXPECT_EQ(fields["Icon location"], ToUtf8(SplitIconText(c.icon))) << c.file;
    EXPECT_EQ(fields["Icon index"], c.iconIndex) << c.file;
  }
}

// lnkinfo 20181227 shows the arguments and walks every extra data block (a block of the
// wrong size fails it), but prints neither the link flags nor the property store: those
// are read at their places, their exact bytes being pinned by the writer's own tests.
TEST(ShortcutsPosix, ArgumentsRunAsAndApplicationIdReadBack) {
  if (const auto why = LnkinfoUnavailable(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* file;
    const wchar_t* arguments;
    bool runAs;
    const wchar_t* appid;
  };
  const Case cases[] = {
      {"all.lnk", L"--portable \"C:\\My Data\" --lang=ру", true, L"Korvo.Editor"},
      {"args.lnk", L"-x", false, L""},
      {"id.lnk", L"", false, L"Korvo.Редактор"},
      {"runas.lnk", L"", true, L""},
  };
  ScopedFolder folder;
  auto shell = CreateLayer()->CreateShell();
  for (const auto& c : cases) {
    LinkProperties properties;
    properties.targetPath = L"C:\\Tools\\ed.exe";
    properties.arguments = c.arguments;
    properties.runAsAdministrator = c.runAs;
    properties.appUserModelId = c.appid;
    shell->SaveLink(folder.Path(), FromUtf8(c.file), properties);
    auto fields = Lnkinfo(folder.Native(FromUtf8(c.file)));
    ASSERT_FALSE(fields.empty()) << c.file;
    EXPECT_EQ(fields["Local path"], "C:\\Tools\\ed.exe") << c.file;
    EXPECT_EQ(fields.count("Command line arguments") ? fields["Command line arguments"] : "", ToUtf8(c.arguments))
        << c.file;
    const std::string bytes = folder.Read(FromUtf8(c.file));
    EXPECT_EQ((U32(bytes, 0x14) & 0x2000) != 0, c.runAs) << c.file;
    // The ID, as UTF-16 with its terminator, inside a PropertyStore block.
    const auto block = bytes.find(std::string("\x09\x00\x00\xA0", 4));
    const std::u16string id = ToUtf16(c.appid);
    std::string idBytes;
    for (const char16_t unit : id) idBytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    EXPECT_EQ(block != std::string::npos, !id.empty()) << c.file;
    if (block != std::string::npos) {
      EXPECT_NE(bytes.find(idBytes + std::string(2, '\0'), block), std::string::npos) << c.file;
    }
  }
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first, it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ShortcutsPosix, SpecialFoldersFollowTheXdgSettings) {
  ScopedFolder folder;
  folder.MakeFile(L"config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n");
  ScopedEnvironment environment;
  environment.Set("HOME", folder.Native().string());
  environment.Set("XDG_CONFIG_HOME", folder.Native(L"config").string());
  environment.Set("XDG_DATA_HOME", folder.Native(L"data").string());
  auto shell = CreateLayer()->CreateShell();
  EXPECT_EQ(shell->SpecialFolder(L"Desktop"), folder.Native().wstring() + L"/Arbeitsfläche");
  EXPECT_EQ(shell->SpecialFolder(L"MyDocuments"), folder.Native().wstring() + L"/Documents");
  EXPECT_EQ(shell->SpecialFolder(L"Programs"), folder.Native().wstring() + L"/data/applications");
  EXPECT_EQ(shell->SpecialFolder(L"Startup"), folder.Native().wstring() + L"/config/autostart");
  EXPECT_EQ(shell->SpecialFolder(L"AllUsersStartup"), L"/etc/xdg/autostart");
  EXPECT_THROW(shell->SpecialFolder(L"Favorites"), Error);
  EXPECT_THROW(shell->SpecialFolder(L"AllUsersDesktop"), Error);
}

}  // namespace
}  // namespace korvo::testing
