// POSIX: the one result of the layer's OS calls, and errno in korvo's words (the one errno switch).
#pragma once

#include <cerrno>
#include <string>

#include "platform/error.h"

namespace korvo {

/// What an OS call, or a few made as one, gives back inside the POSIX layer: success, the errno
/// the system failed with, or a failure korvo's own checks found (a link refused, a second name),
/// in korvo's words. No errno value or -1 passes between the layer's functions: they return this,
/// and a value they give back goes through an out-parameter. It becomes an Outcome or an Error
/// where the layer hands it on; what a reason means (a name absent, a level above it missing) is
/// the shared rules' to say.
class [[nodiscard]] SysResult {
 public:
  /// Success.
  SysResult() = default;
  /// The system failed with the errno value `error` (0: success).
  static SysResult Errno(int error) {
    SysResult result;
    result.errno_ = error;
    return result;
  }
  /// The system failed with the errno the failed call left.
  static SysResult LastErrno() { return Errno(errno); }
  /// A call that returns -1 (or any negative value) and sets errno on failure.
  static SysResult Call(long returned) { return returned < 0 ? LastErrno() : SysResult(); }
  /// Korvo's own checks failed it, for `reason` (kUnsafeLink, kHardLinked, ...).
  static SysResult Refused(korvo::Reason reason) {
    SysResult result;
    result.refused_ = true;
    result.reason_ = reason;
    return result;
  }

  /// True on success.
  explicit operator bool() const { return errno_ == 0 && !refused_; }
  /// Whether the system failed with the errno value `error`.
  bool Is(int error) const { return !refused_ && errno_ == error; }
  /// Whether korvo's own checks failed it for `reason`.
  bool Is(korvo::Reason reason) const { return refused_ && reason_ == reason; }

  /// In korvo's words; success for success.
  Outcome ToOutcome() const;
  /// Throws Error(operation, subject, the reason in korvo's words).
  [[noreturn]] void Throw(const std::wstring& operation, const std::wstring& subject) const;

 private:
  int errno_ = 0;
  bool refused_ = false;
  korvo::Reason reason_ = korvo::Reason::kOther;
};

}  // namespace korvo
