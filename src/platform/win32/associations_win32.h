// Windows: what the shell knows about a file: type description, associated
// program, and the fixed file version.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/windows_api.h"

namespace korvo {

/// The shell's type description of a file or folder; fails when it is missing or the shell has none.
std::wstring Win32TypeDescription(const std::wstring& path);
/// The shell's type description of a name with these attributes (only the folder bit counts); touches no file.
std::wstring Win32TypeName(const std::wstring& name, DWORD attributes);
/// The associated program into `buffer` (NUL-ended), FindExecutableW's answer at any path length; above 32 on success.
int Win32FindExecutable(const std::wstring& file, std::wstring& buffer);
/// The program that opens files named like `name` (the file itself, `fullPath`, for a program); none without one.
std::optional<std::wstring> Win32ProgramForName(const std::wstring& name, const std::wstring& fullPath);
/// The fixed file version `a.b.c.d`, empty when the file has none; fails "file not found" for a missing path.
std::wstring Win32FileVersion(const std::wstring& path);

}  // namespace korvo
