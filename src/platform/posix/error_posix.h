// POSIX: errno in korvo's words (the one errno switch).
#pragma once

#include <string>

#include "platform/error.h"

namespace korvo {

/// Not an errno value: a link that the owner rule refuses to follow.
inline constexpr int kUnsafeLink = -1;
/// Not an errno value: a file with a second name, which a change in place would also reach.
inline constexpr int kHardLinkedFile = -2;
/// Not an errno value: in a folder others hold, a file or folder not owned by the folder's owner.
inline constexpr int kForeignFile = -3;
/// Not an errno value: a link, FIFO, device or socket where only a regular file will do.
inline constexpr int kNotRegularEntry = -4;

/// The failure of an errno value, in the words used on every OS.
Error ErrnoError(const std::wstring& operation, const std::wstring& subject, int error);

/// The outcome of a call that failed with `error`; success for 0.
Outcome ErrnoOutcome(int error);

/// Throws korvo::Error with the reason of `error`.
[[noreturn]] void ThrowErrno(const wchar_t* operation, const std::wstring& subject, int error);

}  // namespace korvo
