// POSIX: what the desktop knows about a file: type description and the version
// of Windows programs (the associated program is platform/layer.h's FindAssociatedProgram).
#pragma once

#include <string>

namespace korvo {

/// The shared MIME database's description of a file or folder; fails for a missing file.
std::wstring PosixTypeDescription(const std::wstring& path, bool folder);
/// The fixed file version `a.b.c.d` of a PE file, empty otherwise; fails "file not found" for a missing path.
std::wstring PosixFileVersion(const std::wstring& path);
/// The same for the open entry `entryFd` (a bare path descriptor will do), `path` naming it in a failure.
std::wstring PosixFileVersion(int entryFd, const std::wstring& path);

}  // namespace korvo
