// Windows: the files korvo writes: text files in the 8-bit ("ANSI") code page and whole-file writes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvo {

/// Encodes text in a code page (CP_ACP for the system's); false when a character has no
/// exact form there (no best fit, no default character).
bool EncodeInCodePage(unsigned codePage, const std::wstring& text, std::string& bytes);
/// Opens a text file for OpenTextFile. `path` is the caller's text (used in messages),
/// `fullPath` its full form. A locked, read-only or special file fails now; the file is
/// created or changed at the first write or at the close.
std::unique_ptr<TextStream> OpenWin32TextFile(const std::wstring& path, const std::wstring& fullPath, OpenMode mode,
                                              bool create);
/// Makes the checks of OpenWin32TextFile alone, throwing as it would; writes nothing.
void CheckWin32TextFile(const std::wstring& path, const std::wstring& fullPath, OpenMode mode, bool create);

/// Puts a new file at `fullPath` in one step: `fill` writes the temporary file it is given (a new,
/// empty file in the same folder), which is flushed and then replaces the name. A replaced file keeps
/// its attributes and access list; a link or junction at the name is replaced, never written through.
/// A failure leaves the old file as it was and no temporary behind.
void Win32ReplaceFile(const wchar_t* operation, const std::wstring& path, const std::wstring& fullPath,
                      const std::function<void(const std::wstring& temporary)>& fill);

/// Win32ReplaceFile with these bytes as the new contents.
void Win32ReplaceFileBytes(const wchar_t* operation, const std::wstring& path, const std::wstring& fullPath,
                           const std::string& bytes);

/// Holds every folder level of `below` inside `folder` open, so that none can be swapped for a link
/// while a file is written there; throws when one is a link, junction or no folder.
class Win32FolderLevels {
 public:
  Win32FolderLevels(const wchar_t* operation, const std::wstring& folder, const std::wstring& below);
  ~Win32FolderLevels();
  Win32FolderLevels(const Win32FolderLevels&) = delete;
  Win32FolderLevels& operator=(const Win32FolderLevels&) = delete;
  /// The full path of the file: folder, "\" and `below`.
  const std::wstring& FullPath() const { return fullPath_; }

 private:
  std::wstring fullPath_;
  std::vector<void*> handles_;
};

}  // namespace korvo
