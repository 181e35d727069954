// POSIX: where each shell special folder lives under the XDG rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvo {

/// The environment the XDG places are derived from; empty texts stand for unset variables.
struct XdgEnvironment {
  std::string home;
  std::string configHome;  ///< $XDG_CONFIG_HOME
  std::string dataHome;    ///< $XDG_DATA_HOME
};

/// The home folder: $HOME when it is absolute, else the password database's; empty when neither.
std::string HomeFolder();
/// This process's environment: the home folder and the two XDG variables.
XdgEnvironment ProcessXdgEnvironment();

/// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
std::string XdgConfigHome(const XdgEnvironment& environment);
/// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
std::string XdgDataHome(const XdgEnvironment& environment);

/// The folder of a shell folder name on POSIX, without a trailing "/"; `userDirs` is the
/// text of user-dirs.dirs (empty when there is none). Nothing for a name with no counterpart.
std::optional<std::string> XdgSpecialFolder(std::wstring_view shellName, const XdgEnvironment& environment,
                                            const std::string& userDirs);

}  // namespace korvo
