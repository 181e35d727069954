// Windows: whole-tree walks on an explicit stack that never enter a symbolic link,
// junction or mount point, and the folder listing and entry removal they share with
// the wildcard commands.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/windows_api.h"

namespace korvo {

/// One entry found by a directory search; the reparse tag is set only on a reparse point.
struct Entry {
  std::wstring name;
  DWORD attributes = 0;
  DWORD reparseTag = 0;
  unsigned long long size = 0;
};

/// The bits SetFileAttributesW accepts; the others (directory, reparse point, ...) are the file system's.
inline constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

/// True when the attributes carry FILE_ATTRIBUTE_DIRECTORY.
inline bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
/// True for an entry naming another place (symbolic link, junction, mount point, unknown tag): removed, never entered.
bool IsLink(const Entry& entry);
/// Appends the entries matching a name or wildcard pattern ("." and ".." left out); returns the
/// search's Win32 error, ERROR_SUCCESS when it ran, even with no match left.
DWORD FindEntries(const std::wstring& fullPattern, std::vector<Entry>& entries);
/// Deletes a file; with force a read-only one is made writable first and restored when the delete
/// fails. Returns the Win32 error, ERROR_SUCCESS when the file is gone.
DWORD RemoveFileEntry(const std::wstring& path, DWORD attributes, bool force);
/// Removes an empty folder or a link to one, with force as RemoveFileEntry.
DWORD RemoveFolderEntry(const std::wstring& path, DWORD attributes, bool force);
/// Removes a folder and everything below it, links removed and not entered; returns the Win32
/// error of the first failure, which stops it, or ERROR_SUCCESS.
DWORD RemoveTree(const std::wstring& root, DWORD rootAttributes, bool force);
/// Total size of the files below a folder, links not entered; throws when a folder cannot be listed.
unsigned long long TreeSize(const std::wstring& root);

}  // namespace korvo
