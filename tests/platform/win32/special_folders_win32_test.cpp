// Windows: the CSIDL of every shell folder name the shortcut commands use.
#include <gtest/gtest.h>

#include "commands/shortcut_keys.h"
#include "platform/win32/special_folders_win32.h"

namespace korvo::testing {
namespace {

TEST(SpecialFolders, CsidlOfEachShellName) {
  EXPECT_EQ(SpecialFolderCsidl(L"Desktop"), 0x10);
  EXPECT_EQ(SpecialFolderCsidl(L"MyDocuments"), 0x05);
  EXPECT_EQ(SpecialFolderCsidl(L"AllUsersDesktop"), 0x19);
  EXPECT_EQ(SpecialFolderCsidl(L"AllUsersStartup"), 0x18);
  EXPECT_FALSE(SpecialFolderCsidl(L"Downloads").has_value());
  // Every shell name the shortcut commands ask for has one.
  for (const wchar_t* word : {L"desktop", L"programs", L"startmenu", L"startup", L"favorites", L"mydocuments",
                              L"sendto", L"recent", L"nethood", L"fonts", L"printhood", L"templates",
                              L"allusersdesktop", L"allusersstartmenu", L"allusersprograms", L"allusersstartup"}) {
    const auto shellName = SpecialFolderName(word);
    ASSERT_TRUE(shellName.has_value()) << word;
    EXPECT_TRUE(SpecialFolderCsidl(*shellName).has_value()) << word;
  }
}

}  // namespace
}  // namespace korvo::testing
