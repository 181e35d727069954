// Windows: path forms. Paths are resolved once to their full form; the form
// handed to Windows gets the "\\?\" prefix when it is too long for MAX_PATH or would be trimmed.
#pragma once

#include <cstddef>
#include <string>

namespace korvo {

/// The absolute form (GetFullPathNameW): "/" made "\", "." and ".." resolved, a trailing "\" kept;
/// the text unchanged when it cannot be resolved (empty) or already carries a "\\?\" or "\\.\" prefix.
std::wstring Win32FullPath(const std::wstring& path);
/// The form handed to Windows: a full path of 248 characters or more (the shortest limit,
/// CreateDirectoryW's), or with a component ending in "." or " ", gets "\\?\" or, for a UNC
/// path, "\\?\UNC\"; other paths stay as they are.
std::wstring Win32ExtendedPath(const std::wstring& fullPath);
/// Length of the root of a full path: "C:\" 3, "\\server\share\" its length (also with a prefix); 0 when none.
std::size_t Win32RootLength(const std::wstring& fullPath);
/// True when the path ends with "\" or "/".
bool EndsWithSeparator(const std::wstring& path);
/// Position just after the last "\" or "/" (0 when there is none).
std::size_t LastComponentStart(const std::wstring& path);
/// "folder\name"; a root already ends with its separator.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
/// The full path without its trailing "\", unless it is a root.
std::wstring FolderPath(std::wstring fullPath);

}  // namespace korvo
