// Windows: what the shell knows about a file: type description, associated
// program, and the fixed file version.
#pragma once

#include <string>

namespace korvo {

/// The shell's type description of a file or folder; fails when the shell has none.
std::wstring Win32TypeDescription(const std::wstring& path);
/// The associated program into `buffer` (NUL-ended) through FindExecutableW; above 32 on success.
int Win32FindExecutable(const std::wstring& file, std::wstring& buffer);
/// The fixed file version `a.b.c.d`, empty when the file has none; fails "file not found" for a missing path.
std::wstring Win32FileVersion(const std::wstring& path);

}  // namespace korvo
