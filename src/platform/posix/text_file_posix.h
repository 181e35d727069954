// POSIX: the files korvo writes: text files in the locale's character set and whole-file writes.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace korvo {

/// Checks the path now (folder present, no folder, link or special file at the name); the file
/// is created or changed only by the first line written, or by Close.
std::unique_ptr<TextStream> OpenPosixTextFile(const std::wstring& path, OpenMode mode, bool create);
/// Makes the checks of OpenPosixTextFile alone, throwing as it would; writes nothing.
void CheckPosixTextFile(const std::wstring& path, OpenMode mode, bool create);

/// The text in the locale's character set (nl_langinfo(CODESET)); throws for
/// a character the set cannot represent.
std::string EncodeForLocale(const std::wstring& text, const wchar_t* operation, const std::wstring& subject);

/// Makes `bytes` the whole file at `below` inside `folder` in one step, through a temporary file in its
/// folder that is flushed and renamed over the name: a link at the name is replaced, never followed; a
/// replaced file's owner, group, mode and extended attributes are kept; a file with a second name is
/// refused. A failure leaves the old file and no temporary. The folder is reached as any path is, while
/// every folder level of `below` must be a folder itself, never a link to one.
void ReplaceFileBytesBelow(const wchar_t* operation, const std::wstring& folder, const std::wstring& below,
                           const std::string& bytes);

}  // namespace korvo
