// POSIX: path forms: the native text of a path, its last component, absolute paths.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvo {

/// The longest path taken, in bytes of its native form, as Windows names
/// paths of up to 32,767 characters; a longer one is too long to name.
constexpr std::size_t kLongestPath = 32767;

/// Path text as the OS takes it: UTF-8, "\" turned into "/".
std::string ToNativePath(const std::wstring& path);

/// The native form of a path; nothing for an empty path or one holding a NUL.
std::optional<std::string> NativePath(const std::wstring& path);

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
