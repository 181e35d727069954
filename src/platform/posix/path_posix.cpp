// POSIX: path forms.
#include "platform/posix/path_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <algorithm>
#include <vector>

#include "text/unicode.h"

namespace korvo {

std::string ToNativePath(const std::wstring& path) {
  std::string native = ToUtf8(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

std::optional<std::string> NativePath(const std::wstring& path) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return std::nullopt;
  return ToNativePath(path);
}

PathParts SplitLast(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return {".", native};
  // "/x" lives in the root; "a//x" in "a".
  std::size_t end = slash;
  while (end > 0 && native[end - 1] == '/') --end;
  return {end == 0 ? "/" : native.substr(0, end), native.substr(slash + 1)};
}

bool EndsWithSeparator(const std::string& native) { return !native.empty() && native.back() == '/'; }

std::string AbsolutePath(const std::string& native) {
  std::string full;
  if (native.empty() || native.front() != '/') {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      // Without the current folder (removed, or unreadable) a relative path is
      // left to the system to resolve; folded by text it would land at the root.
      if (errno != ERANGE) return native;
      buffer.resize(buffer.size() * 2);
    }
    full = buffer.data();
    full += '/';
  }
  full += native;
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= full.size()) {
    std::size_t next = full.find('/', at);
    if (next == std::string::npos) next = full.size();
    const std::string part = full.substr(at, next - at);
    if (part == "..") {
      // ".." of the root is the root, as on every system.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::string result;
  for (const auto& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return EndsWithSeparator(folder) ? folder + name : folder + "/" + name;
}

}  // namespace korvo
