// POSIX: where each shell special folder lives under the XDG rules.
#include "platform/posix/special_folders_posix.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/layer.h"
#include "text/text.h"
#include "text/unicode.h"

namespace korvo {
namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// One user-dirs.dirs entry (XDG_DESKTOP_DIR="$HOME/Desktop"): "$HOME/..." or an
// absolute path in double quotes, "\" escaping the next character. Nothing otherwise.
std::optional<std::string> UserDir(const std::string& userDirs, const std::string& key, const std::string& home) {
  std::optional<std::string> found;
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

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string HomeFolder() {
  // A relative $HOME would name a different place from every current folder.
  if (std::string home = Variable("HOME"); !home.empty() && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

XdgEnvironment ProcessXdgEnvironment() {
  XdgEnvironment environment;
  environment.home = HomeFolder();
  environment.configHome = Variable("XDG_CONFIG_HOME");
  environment.dataHome = Variable("XDG_DATA_HOME");
  return environment;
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

std::wstring SpecialFolderPath(const std::wstring& name) {
  const XdgEnvironment environment = ProcessXdgEnvironment();
  if (environment.home.empty()) throw Error(L"SpecialFolders", name, Reason::kNoHomeFolder);
  std::ifstream file(XdgConfigHome(environment) + "/user-dirs.dirs", std::ios::binary);
  const std::string userDirs((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto folder = XdgSpecialFolder(name, environment, userDirs);
  if (!folder) throw Error(L"SpecialFolders", name, Reason::kNoSuchSpecialFolder);
  return FromUtf8(*folder);
}

}  // namespace korvo
