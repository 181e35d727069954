/*
 * Works out path arithmetic for either style from the text alone. RootLength, with ShareEnd for
 * the server-and-share forms, decides where the root ends. Parent, LastName and Components work
 * only past that point, so a root is never split into components. PlainName checks a name against
 * the style's rules, and Equal, Less and Below fold case only on Windows.
 */
#include "platform/shared/path_style.h"

#include "text/text.h"

namespace korvo {
namespace {

// End of "server\share\" starting at `at`, its closing separator included; 0 without a server
// and a share.
std::size_t ShareEnd(const PathStyle& style, std::wstring_view path, std::size_t at) {
  std::size_t server = at;
  while (server < path.size() && !style.IsSeparator(path[server])) ++server;
  // The server must be non-empty and followed by a separator. With at = 2, "\\srv\sh\a" gives 9,
  // "\\srv\sh" gives its size, 8, and "\\srv" gives 0.
  if (server == path.size() || server == at) return 0;
  std::size_t share = server + 1;
  while (share < path.size() && !style.IsSeparator(path[share])) ++share;
  if (share == server + 1) return 0;
  return share == path.size() ? path.size() : share + 1;
}

}  // namespace

std::size_t PathStyle::RootLength(std::wstring_view path) const {
  // A POSIX root is only a leading "/", of length 1 however many follow.
  if (!windows_) return !path.empty() && path.front() == L'/' ? 1 : 0;
  const auto separator = [&](std::size_t at) { return at < path.size() && IsSeparator(path[at]); };
  // "\\?\" and "\\.\" hand the rest to the system as it stands.
  const bool prefixed =
      separator(0) && separator(1) && path.size() > 3 && (path[2] == L'?' || path[2] == L'.') && separator(3);
  if (prefixed && path.substr(4, 3) == L"UNC" && separator(7)) {
    return ShareEnd(*this, path, 8);
  }
  const std::size_t at = prefixed ? 4 : 0;
  // Any character before the colon makes a drive: "C:" gives 2, "C:\" gives 3 and "\\?\C:\" gives
  // 7.
  if (path.size() >= at + 2 && path[at + 1] == L':') return separator(at + 2) ? at + 3 : at + 2;
  // Two leading separators open a share; a single one, as in "\a", gives no root.
  if (!prefixed && separator(0) && separator(1)) return ShareEnd(*this, path, 2);
  return 0;
}

std::wstring PathStyle::Join(std::wstring_view folder, std::wstring_view name) const {
  std::wstring joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined += folder;
  // An empty folder still gets the separator, so Join("", "a") is "\a" or "/a".
  if (folder.empty() || !IsSeparator(folder.back())) joined += Separator();
  joined += name;
  return joined;
}

std::wstring_view PathStyle::Parent(std::wstring_view path) const {
  const std::size_t root = RootLength(path);
  if (path.size() <= root) return path;
  // "C:\a\b" stops just past the "\" at index 4 and gives "C:\a". "C:\a" backs up to the root and
  // gives "C:\". A closing separator is simply cut, so "C:\a\" gives "C:\a".
  std::size_t at = path.size();
  while (at > root && !IsSeparator(path[at - 1])) --at;
  // The root's own separator is part of the root; a separator after it is not.
  return path.substr(0, at > root ? at - 1 : root);
}

std::wstring_view PathStyle::LastName(std::wstring_view path) const {
  const std::size_t root = RootLength(path);
  std::size_t at = path.size();
  while (at > root && !IsSeparator(path[at - 1])) --at;
  // A closing separator leaves nothing after it, so "C:\a\" gives an empty name.
  return path.substr(at);
}

std::vector<std::wstring_view> PathStyle::Components(std::wstring_view path) const {
  std::vector<std::wstring_view> components;
  std::size_t at = RootLength(path);
  while (at < path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > at) components.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return components;
}

bool PathStyle::PlainName(std::wstring_view name) const {
  if (name.empty() || name == L"." || name == L"..") return false;
  // The view is three characters long so that NUL is among the characters searched for.
  if (name.find_first_of(std::wstring_view(L"\\/\0", 3)) != std::wstring_view::npos) return false;
  if (!windows_) return true;
  if (name.back() == L'.' || name.back() == L' ') return false;
  // A device name stays one with any extension and blanks before it.
  std::wstring_view base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  // The base is cut at the first dot and its trailing blanks dropped, so "nul.txt" and "CON  .txt"
  // both count as devices.
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (text::Equal(base, device)) return false;
  }
  const bool numbered =
      base.size() == 4 && (text::Equal(base.substr(0, 3), L"COM") || text::Equal(base.substr(0, 3), L"LPT"));
  // Any single digit after COM or LPT makes a device, "COM0" included; "COM10" is plain.
  return !(numbered && base[3] >= L'0' && base[3] <= L'9');
}

bool PathStyle::Equal(std::wstring_view a, std::wstring_view b) const { return windows_ ? text::Equal(a, b) : a == b; }

bool PathStyle::Less(std::wstring_view a, std::wstring_view b) const { return windows_ ? text::Less(a, b) : a < b; }

bool PathStyle::Below(std::wstring_view path, std::wstring_view folder) const {
  if (path.size() < folder.size() || folder.empty()) return false;
  if (!Equal(path.substr(0, folder.size()), folder)) return false;
  // The match must end on a separator in either path, so "C:\ab" is not below "C:\a", while any
  // path starting "C:\" is below "C:\".
  return path.size() == folder.size() || IsSeparator(folder.back()) || IsSeparator(path[folder.size()]);
}

}  // namespace korvo
