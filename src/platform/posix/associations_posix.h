// POSIX: what the desktop knows about a file: type description, associated
// program, and the version of Windows programs.
#pragma once

#include <string>

namespace korvo {

/// The shared MIME database's description of a file or folder; fails for a missing file.
std::wstring PosixTypeDescription(const std::wstring& path, bool folder);
/// The associated program's absolute path into `buffer` (NUL-ended): above 32 found, 2 missing, 31 none.
int PosixFindExecutable(const std::wstring& file, std::wstring& buffer);
/// The fixed file version `a.b.c.d` of a PE file, empty otherwise; fails "file not found" for a missing path.
std::wstring PosixFileVersion(const std::wstring& path);

}  // namespace korvo
