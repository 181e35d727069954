#include "platform/formats/shell_folders.h"

#include <array>

#include "text/text.h"

namespace korvo {
namespace {

struct CsidlRow {
  const wchar_t* shellName;
  int csidl;
};

constexpr std::array<CsidlRow, 16> kCsidls = {{
    {L"Desktop", 0x10},          {L"Programs", 0x02},          {L"StartMenu", 0x0B},
    {L"Startup", 0x07},          {L"Favorites", 0x06},         {L"MyDocuments", 0x05},
    {L"SendTo", 0x09},           {L"Recent", 0x08},            {L"NetHood", 0x13},
    {L"Fonts", 0x14},            {L"PrintHood", 0x1B},         {L"Templates", 0x15},
    {L"AllUsersDesktop", 0x19},  {L"AllUsersStartMenu", 0x16}, {L"AllUsersPrograms", 0x17},
    {L"AllUsersStartup", 0x18},
}};

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// One user-dirs.dirs entry (XDG_DESKTOP_DIR="$HOME/Desktop"): "$HOME/..." or an
// absolute path in double quotes, "\" escaping the next character. Nothing otherwise.
std::optional<std::string> UserDir(const std::string& userDirs, const std::string& key, const std::string& home) {
  std::optional<std::string> found;
  // Split by hand: a string stream would pull the C++ locale machinery (about
  // 700 KB) into the Windows program, which compiles this file too.
  for (std::size_t from = 0; from < userDirs.size();) {
    std::size_t end = userDirs.find('\n', from);
    if (end == std::string::npos) end = userDirs.size();
    const std::string line = userDirs.substr(from, end - from);
    from = end + 1;
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size() + 1, key + "=") != 0) continue;
    std::size_t at = start + key.size() + 1;
    if (at >= line.size() || line[at] != '"') continue;
    std::string value;
    bool closed = false;
    for (++at; at < line.size(); ++at) {
      if (line[at] == '\\' && at + 1 < line.size()) {
        value += line[++at];
      } else if (line[at] == '"') {
        closed = true;
        break;
      } else {
        value += line[at];
      }
    }
    if (!closed) continue;
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
      found = WithoutTrailingSlash(home + value.substr(5));
    } else if (!value.empty() && value[0] == '/') {
      found = WithoutTrailingSlash(value);
    }
  }
  return found;
}

std::string Absolute(const std::string& variable, const std::string& fallback) {
  return (!variable.empty() && variable[0] == '/') ? WithoutTrailingSlash(variable) : fallback;
}

}  // namespace

std::optional<int> SpecialFolderCsidl(std::wstring_view shellName) {
  for (const auto& row : kCsidls) {
    if (text::Equal(shellName, row.shellName)) return row.csidl;
  }
  return std::nullopt;
}

std::string XdgConfigHome(const XdgEnvironment& environment) {
  return Absolute(environment.configHome, WithoutTrailingSlash(environment.home) + "/.config");
}

std::string XdgDataHome(const XdgEnvironment& environment) {
  return Absolute(environment.dataHome, WithoutTrailingSlash(environment.home) + "/.local/share");
}

std::optional<std::string> XdgSpecialFolder(std::wstring_view shellName, const XdgEnvironment& environment,
                                            const std::string& userDirs) {
  const std::string home = WithoutTrailingSlash(environment.home);
  const auto userDir = [&](const char* key, const char* fallback) {
    return UserDir(userDirs, key, home).value_or(home + "/" + fallback);
  };
  if (text::Equal(shellName, L"Desktop")) return userDir("XDG_DESKTOP_DIR", "Desktop");
  if (text::Equal(shellName, L"MyDocuments")) return userDir("XDG_DOCUMENTS_DIR", "Documents");
  if (text::Equal(shellName, L"Templates")) return userDir("XDG_TEMPLATES_DIR", "Templates");
  if (text::Equal(shellName, L"Programs") || text::Equal(shellName, L"StartMenu")) {
    return XdgDataHome(environment) + "/applications";
  }
  if (text::Equal(shellName, L"Startup")) return XdgConfigHome(environment) + "/autostart";
  if (text::Equal(shellName, L"Fonts")) return XdgDataHome(environment) + "/fonts";
  if (text::Equal(shellName, L"AllUsersPrograms") || text::Equal(shellName, L"AllUsersStartMenu")) {
    return std::string("/usr/share/applications");
  }
  if (text::Equal(shellName, L"AllUsersStartup")) return std::string("/etc/xdg/autostart");
  return std::nullopt;
}

}  // namespace korvo
