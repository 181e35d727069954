// Windows: what the shell knows about a file: type description and the fixed
// file version (the associated program is platform/layer.h's FindAssociatedProgram).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win32/windows_api.h"

namespace korvo {

/// The shell's type description of a file or folder; fails when it is missing or the shell has none.
std::wstring Win32TypeDescription(const std::wstring& path);
/// The shell's type description of a name with these attributes (only the folder bit counts); touches no file.
std::wstring Win32TypeName(const std::wstring& name, DWORD attributes);
/// The program that opens files named like `name` (the file itself, `fullPath`, for a program); none without one.
std::optional<std::wstring> Win32ProgramForName(const std::wstring& name, const std::wstring& fullPath);
/// FindExecutableW's answer as korvo takes it: the program for a result above 32
/// (the numbers up to 32 are its errors) that names one, nothing otherwise.
std::optional<std::wstring> ProgramFromFindResult(std::intptr_t result, const std::wstring& program);
/// The fixed file version `a.b.c.d`, empty when the file has none; fails "file not found" for a missing path.
std::wstring Win32FileVersion(const std::wstring& path);

}  // namespace korvo
