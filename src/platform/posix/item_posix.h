// POSIX: file and folder items.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/reach_posix.h"

namespace korvo {

/// The item of what `native` names (a file, or with `folder` set a folder): the entry `name` of the
/// open folder `parent`, opened as `entry`; its properties are read through `entry` when asked.
std::unique_ptr<Folder> MakePosixItem(const std::string& native, std::shared_ptr<const UniqueFd> parent,
                                      std::string name, std::shared_ptr<const UniqueFd> entry, bool folder);

/// Moves the entry `fromName` of one open folder to `toName` in another, never replacing anything; across file
/// systems a file is copied then removed, a folder fails "cannot move to another drive". Returns 0 or an errno.
int MovePosixEntry(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName);

}  // namespace korvo
