// POSIX: path forms: the native text of a path, its last component, absolute paths.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/posix/handle_posix.h"

namespace korvo {

/// The longest path taken, in bytes of its native form, as Windows names
/// paths of up to 32,767 characters; a longer one is too long to name.
constexpr std::size_t kLongestPath = 32767;

/// Path text as the OS takes it: UTF-8, "\" turned into "/".
std::string ToNativePath(const std::wstring& path);

/// The native form of a path; nothing for an empty path or one holding a NUL.
std::optional<std::string> NativePath(const std::wstring& path);

/// A native path in a form every system call takes whatever its length: the
/// path itself when the system's limit allows, else the same path reached
/// through descriptors of its folders, a piece at a time, with the last piece
/// named below the deepest one ("/proc/self/fd/N/..."). A piece that cannot be
/// reached is named so that the call fails as it would on the whole path.
class SystemPath {
 public:
  explicit SystemPath(const std::string& native);
  /// The text to hand the system; valid while this object lives.
  const char* c_str() const { return text_.c_str(); }
  const std::string& str() const { return text_; }

 private:
  UniqueFd folder_;
  std::string text_;
};

/// A native path cut at its last "/": the folder ("." or "/" when implied) and the last component.
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts SplitLast(const std::string& native);

/// True when the native path ends in "/".
bool EndsWithSeparator(const std::string& native);

/// The path made absolute against the current folder, "." and ".." resolved
/// by text, repeated "/" folded; no trailing "/" except for the root itself.
/// A relative path stays as it is when the current folder cannot be read.
std::string AbsolutePath(const std::string& native);

/// "folder/name", without doubling the separator.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace korvo
