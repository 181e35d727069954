// POSIX: the XDG places of the shell folder names, from the environment and user-dirs.dirs.
#include <gtest/gtest.h>

#include "platform/posix/special_folders_posix.h"

namespace korvo::testing {
namespace {

TEST(SpecialFolders, XdgPlaces) {
  const XdgEnvironment plain{"/home/u", "", ""};
  const XdgEnvironment custom{"/home/u/", "/cfg/", "/data"};
  const XdgEnvironment relative{"/home/u", "cfg", "data"};
  const std::string userDirs =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "  XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
      "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
  struct Case {
    const wchar_t* name;
    const XdgEnvironment* environment;
    std::string userDirs;
    const char* folder;  // nullptr: no counterpart
  };
  const Case cases[] = {
      {L"Desktop", &plain, "", "/home/u/Desktop"},
      {L"MyDocuments", &plain, "", "/home/u/Documents"},
      {L"Templates", &plain, "", "/home/u/Templates"},
      {L"Desktop", &plain, userDirs, "/home/u/Schreibtisch"},
      {L"MyDocuments", &plain, userDirs, "/srv/docs"},
      {L"Templates", &plain, userDirs, "/home/u"},
      // Values that are not "$HOME/..." or absolute, or not quoted, are ignored.
      {L"Desktop", &plain, "XDG_DESKTOP_DIR=$HOME/D\n", "/home/u/Desktop"},
      {L"Desktop", &plain, "XDG_DESKTOP_DIR=\"rel/D\"\n", "/home/u/Desktop"},
      {L"Desktop", &plain, "XDG_DESKTOP_DIR=\"$HOME/D\n", "/home/u/Desktop"},
      {L"Desktop", &plain, "#XDG_DESKTOP_DIR=\"/x\"\n", "/home/u/Desktop"},
      {L"Desktop", &plain, "XDG_DESKTOP_DIR=\"$HOME/a \\\"b\\\"\"\n", "/home/u/a \"b\""},
      {L"Programs", &plain, "", "/home/u/.local/share/applications"},
      {L"StartMenu", &custom, "", "/data/applications"},
      {L"Startup", &plain, "", "/home/u/.config/autostart"},
      {L"Startup", &custom, "", "/cfg/autostart"},
      {L"Fonts", &custom, "", "/data/fonts"},
      {L"Fonts", &relative, "", "/home/u/.local/share/fonts"},
      {L"Startup", &relative, "", "/home/u/.config/autostart"},
      {L"Desktop", &custom, "", "/home/u/Desktop"},
      {L"AllUsersPrograms", &plain, "", "/usr/share/applications"},
      {L"AllUsersStartMenu", &plain, "", "/usr/share/applications"},
      {L"AllUsersStartup", &plain, "", "/etc/xdg/autostart"},
      {L"Favorites", &plain, "", nullptr},
      {L"SendTo", &plain, "", nullptr},
      {L"Recent", &plain, "", nullptr},
      {L"NetHood", &plain, "", nullptr},
      {L"PrintHood", &plain, "", nullptr},
      {L"AllUsersDesktop", &plain, "", nullptr},
      {L"Nowhere", &plain, "", nullptr},
  };
  for (const auto& c : cases) {
    const auto folder = XdgSpecialFolder(c.name, *c.environment, c.userDirs);
    if (c.folder == nullptr) {
      EXPECT_FALSE(folder.has_value()) << c.name;
    } else {
      ASSERT_TRUE(folder.has_value()) << c.name;
      EXPECT_EQ(*folder, c.folder) << c.name << " " << c.userDirs;
    }
  }
}

}  // namespace
}  // namespace korvo::testing
