// POSIX: file and folder items.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/reach_posix.h"

namespace korvo {

/// The item of an existing file (anything but a folder); fails "file not found" otherwise.
std::unique_ptr<Item> GetPosixFile(const std::wstring& path);
/// The item of an existing folder; fails "path not found" otherwise.
std::unique_ptr<Folder> GetPosixFolder(const std::wstring& path);

/// Moves the entry `fromName` of one open folder to `toName` in another, never replacing anything; across file
/// systems a file is copied then removed, a folder fails "cannot move to another drive".
void MovePosixEntry(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                    const wchar_t* operation, const std::wstring& subject);

}  // namespace korvo
