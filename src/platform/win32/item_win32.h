// Windows: file and folder items.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace korvo {

/// The item of the file or folder at a full path (a folder's without its trailing "\"); its
/// properties are read when asked. `forget` is called before the item changes anything on disk.
std::unique_ptr<Folder> MakeWin32Item(std::wstring fullPath, bool folder, std::function<void()> forget);

}  // namespace korvo
