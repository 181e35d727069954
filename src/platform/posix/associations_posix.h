// POSIX: what the desktop knows about a file: type description and the version
// of Windows programs (the associated program is platform/layer.h's FindAssociatedProgram).
#pragma once

#include <string>

namespace korvo {

/// The shared MIME database's description of a file or folder; fails for a missing file.
std::wstring PosixTypeDescription(const std::wstring& path, bool folder);
/// The same for the entry a look opened (a bare path descriptor), which stands in `folder` under `name`,
/// `path` naming it: a file's first bytes are read through a descriptor of korvo's own, checked
/// as in-place changes are (see InPlaceRefusal).
std::wstring PosixTypeDescription(int entry, int folder, const std::string& name, const std::wstring& path,
                                  bool isFolder);
/// The fixed file version `a.b.c.d` of a PE file, empty otherwise; fails "file not found" for a missing path.
std::wstring PosixFileVersion(const std::wstring& path);
/// The same for the entry a look opened, which stands in `folder` under `name`, `path` naming it in a
/// failure; the file is read as PosixTypeDescription reads it.
std::wstring PosixFileVersion(int entryFd, int folder, const std::string& name, const std::wstring& path);

}  // namespace korvo
