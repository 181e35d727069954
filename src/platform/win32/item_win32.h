// Windows: file and folder items.
#pragma once

#include <memory>

#include "platform/win32/place_win32.h"

namespace korvo {

/// The item of the file or folder found at a place; its properties are read when asked.
std::unique_ptr<PlacedItem> MakeWin32Item(const Win32Place& place, bool folder);
/// The date now, in the text an item's dates have.
std::wstring Win32DateNow();

}  // namespace korvo
