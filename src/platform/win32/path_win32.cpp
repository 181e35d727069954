// Windows: full and extended path forms.
#include "platform/win32/path_win32.h"

#include "platform/win32/windows_api.h"

namespace korvo {
namespace {

constexpr std::size_t kExtendedFrom = MAX_PATH - 12;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool HasPrefix(const std::wstring& path) {
  return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
         IsSeparator(path[3]);
}

// End of "server\share\" starting at `at`; the share's separator is included when present.
std::size_t ShareEnd(const std::wstring& path, std::size_t at) {
  const auto server = path.find(L'\\', at);
  if (server == std::wstring::npos || server == at) return 0;
  const auto share = path.find(L'\\', server + 1);
  if (share == server + 1) return 0;
  return share == std::wstring::npos ? path.size() : share + 1;
}

}  // namespace

std::wstring Win32FullPath(const std::wstring& path) {
  if (path.empty() || HasPrefix(path)) return path;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

namespace {

// A component ending in "." or " " (only names found in a folder have one): the plain
// form would drop that end and name another file.
bool HasDottedOrBlankEnd(const std::wstring& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && !IsSeparator(path[at])) continue;
    const wchar_t last = path[at - 1];
    if (last != L'.' && last != L' ') continue;
    const std::size_t separator = path.find_last_of(L"\\/", at - 1);
    const std::size_t start = separator == std::wstring::npos ? 0 : separator + 1;
    const std::wstring component = path.substr(start, at - start);
    if (component != L"." && component != L"..") return true;
  }
  return false;
}

}  // namespace

std::wstring Win32ExtendedPath(const std::wstring& fullPath) {
  if (HasPrefix(fullPath) || (fullPath.size() < kExtendedFrom && !HasDottedOrBlankEnd(fullPath))) return fullPath;
  if (fullPath.size() > 2 && fullPath[0] == L'\\' && fullPath[1] == L'\\') return L"\\\\?\\UNC\\" + fullPath.substr(2);
  if (fullPath.size() > 2 && fullPath[1] == L':' && fullPath[2] == L'\\') return L"\\\\?\\" + fullPath;
  return fullPath;
}

std::size_t Win32RootLength(const std::wstring& fullPath) {
  std::size_t at = 0;
  if (fullPath.rfind(L"\\\\?\\UNC\\", 0) == 0) return ShareEnd(fullPath, 8);
  if (HasPrefix(fullPath)) at = 4;
  if (fullPath.size() >= at + 2 && fullPath[at + 1] == L':') {
    return fullPath.size() > at + 2 && fullPath[at + 2] == L'\\' ? at + 3 : at + 2;
  }
  if (at == 0 && fullPath.size() > 2 && fullPath[0] == L'\\' && fullPath[1] == L'\\') return ShareEnd(fullPath, 2);
  return 0;
}

bool EndsWithSeparator(const std::wstring& path) { return !path.empty() && IsSeparator(path.back()); }

std::size_t LastComponentStart(const std::wstring& path) {
  const auto at = path.find_last_of(L"\\/");
  return at == std::wstring::npos ? 0 : at + 1;
}

// A name inside a folder; a root already ends with its separator.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  return EndsWithSeparator(folder) ? folder + name : folder + L"\\" + name;
}

// Drops a trailing "\" unless the path is a root.
std::wstring FolderPath(std::wstring fullPath) {
  while (EndsWithSeparator(fullPath) && fullPath.size() > Win32RootLength(fullPath)) fullPath.pop_back();
  return fullPath;
}

}  // namespace korvo
