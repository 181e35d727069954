// Windows: the CSIDL of every shell folder name the shortcut commands use.
#include <gtest/gtest.h>

#include <utility>

#include "commands/shortcut_keys.h"
#include "platform/win32/special_folders_win32.h"
#include "platform/win32/windows_api.h"

#include <shlobj.h>

namespace korvo::testing {
namespace {

TEST(SpecialFolders, CsidlOfEachShellName) {
  // The shell's folder names and the CSIDL each one stands for, as the SDK names them.
  const std::pair<const wchar_t*, int> folders[] = {
      {L"Desktop", CSIDL_DESKTOPDIRECTORY},
      {L"Programs", CSIDL_PROGRAMS},
      {L"StartMenu", CSIDL_STARTMENU},
      {L"Startup", CSIDL_STARTUP},
      {L"Favorites", CSIDL_FAVORITES},
      {L"MyDocuments", CSIDL_PERSONAL},
      {L"SendTo", CSIDL_SENDTO},
      {L"Recent", CSIDL_RECENT},
      {L"NetHood", CSIDL_NETHOOD},
      {L"Fonts", CSIDL_FONTS},
      {L"PrintHood", CSIDL_PRINTHOOD},
      {L"Templates", CSIDL_TEMPLATES},
      {L"AllUsersDesktop", CSIDL_COMMON_DESKTOPDIRECTORY},
      {L"AllUsersStartMenu", CSIDL_COMMON_STARTMENU},
      {L"AllUsersPrograms", CSIDL_COMMON_PROGRAMS},
      {L"AllUsersStartup", CSIDL_COMMON_STARTUP},
  };
  for (const auto& [shellName, csidl] : folders) {
    EXPECT_EQ(SpecialFolderCsidl(shellName), csidl) << shellName;
    // The destination word reaches the same folder through the commands' word table.
    const auto named = SpecialFolderName(shellName);
    ASSERT_TRUE(named.has_value()) << shellName;
    EXPECT_EQ(SpecialFolderCsidl(*named), csidl) << shellName;
  }
  EXPECT_FALSE(SpecialFolderCsidl(L"Downloads").has_value());
  EXPECT_FALSE(SpecialFolderCsidl(L"").has_value());
}

}  // namespace
}  // namespace korvo::testing
