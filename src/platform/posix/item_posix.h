// POSIX: file and folder items.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace korvo {

/// The item of an existing file (anything but a folder); fails "file not found" otherwise.
std::unique_ptr<Item> GetPosixFile(const std::wstring& path);
/// The item of an existing folder; fails "path not found" otherwise.
std::unique_ptr<Folder> GetPosixFolder(const std::wstring& path);

/// Moves a file or folder to a new name, never replacing anything; across file
/// systems a file is copied then removed, a folder fails "cannot move to another drive".
void MovePosixEntry(const std::string& from, const std::string& to, const wchar_t* operation,
                    const std::wstring& subject);

}  // namespace korvo
