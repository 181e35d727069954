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

SystemPath::SystemPath(const std::string& native) : text_(native) {
  // Past the longest path taken the whole text goes on, and the system refuses it.
  if (native.size() < PATH_MAX || native.size() >= kLongestPath) return;
  // Each piece stays short enough to follow a descriptor's folder name.
  constexpr std::size_t kPiece = PATH_MAX - 64;
  // Where the rest is named from: the current folder, then the last piece reached.
  const auto below = [this] { return folder_ ? DescriptorPath(folder_.Get()) + "/" : std::string(); };
  std::size_t at = 0;
  while (native.size() - at >= kPiece) {
    // Cut at the last separator that fits; a name longer than a piece has no
    // cut, and no system takes it anyway.
    const std::size_t cut = native.rfind('/', at + kPiece - 1);
    if (cut == std::string::npos || cut <= at) break;
    const std::string piece = native.substr(at, cut - at);
    // The piece is looked up as the whole path would look it up, links included.
    UniqueFd next(::openat(folder_ ? folder_.Get() : AT_FDCWD, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next) {
      // "piece/." fails where the piece failed, and as the whole path fails there:
      // a missing level, a file where a folder is needed, a folder not searchable.
      text_ = below() + piece + "/.";
      return;
    }
    folder_ = std::move(next);
    at = cut + 1;
    // Repeated separators would restart the rest at the root.
    while (at < native.size() && native[at] == '/') ++at;
  }
  text_ = below() + native.substr(at);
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
