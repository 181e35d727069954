// Windows: a name as the shared file-system rules hand it to the layer: its full path,
// resolved once, and what the attribute query or the search found there.
#pragma once

#include <string>

#include "platform/shared/file_rules.h"
#include "platform/win32/windows_api.h"

namespace korvo {

/// A name as Windows takes it: by its full path.
class Win32Place : public Place {
 public:
  std::wstring full;    ///< full path of the name, or of the pattern
  std::wstring folder;  ///< full path of the folder holding it, a trailing "\" only on a root
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  DWORD reparseTag = 0;
  bool listed = false;  ///< found by a search, which also gave the reparse tag
};

/// The Windows place behind one the rules hold.
inline Win32Place& Win32(Place& place) { return static_cast<Win32Place&>(place); }
inline const Win32Place& Win32(const Place& place) { return static_cast<const Win32Place&>(place); }

}  // namespace korvo
