// POSIX: file and folder items.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/place_posix.h"

namespace korvo {

/// The item of the file or folder found at a place, read through the entry its look opened.
std::unique_ptr<PlacedItem> MakePosixItem(const PosixPlace& place, bool folder);
/// The date now, in the text an item's dates have.
std::wstring PosixDateNow();

}  // namespace korvo
