// The one failure type: every platform operation that fails throws it.
#pragma once

#include <stdexcept>
#include <string>

namespace korvo {

/// What failed and why, shaped `Operation(subject): reason` on every OS.
class Error : public std::runtime_error {
 public:
  Error(std::wstring operation, std::wstring subject, std::wstring reason);

  /// The operation that failed, such as `DeleteFile`.
  const std::wstring& Operation() const { return operation_; }
  /// The path or name the operation was given.
  const std::wstring& Subject() const { return subject_; }
  /// Why it failed, such as `file not found`.
  const std::wstring& Reason() const { return reason_; }
  /// The whole message as wide text.
  std::wstring Message() const;

 private:
  std::wstring operation_;
  std::wstring subject_;
  std::wstring reason_;
};

/// Lossless UTF-8 form of a wide text (UTF-16 or UTF-32 depending on wchar_t).
std::string ToUtf8(const std::wstring& text);
/// Wide text from UTF-8; malformed bytes become U+FFFD.
std::wstring FromUtf8(const std::string& text);

}  // namespace korvo
