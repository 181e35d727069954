// POSIX: what the desktop knows about a file: type description, associated
// program, and the version of Windows programs.
#pragma once

#include <string>

namespace korvo {

/// The type description of a file or folder (from the shared MIME database).
std::wstring PosixTypeDescription(const std::wstring& path, bool folder);
/// The associated program into `buffer` (NUL-ended); above 32 on success.
int PosixFindExecutable(const std::wstring& file, std::wstring& buffer);
/// The fixed file version `a.b.c.d` of a PE file; empty for anything else.
std::wstring PosixFileVersion(const std::wstring& path);

}  // namespace korvo
