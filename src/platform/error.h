// The one failure type: every platform operation that fails throws it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace korvo {

/// Why an operation failed: the one vocabulary of both layers, each word with one text.
enum class Reason {
  kFileNotFound,
  kPathNotFound,
  kAccessDenied,
  kFileInUse,
  kFileExists,
  kFolderNotEmpty,
  kNotAFolder,
  kInvalidName,
  kNameTooLong,
  kOtherDrive,
  kDiskFull,
  kDeviceNotReady,
  kOutOfMemory,
  kInvalidArgument,
  kNotSupported,
  kNotInCodePage,
  kCannotResolveLink,
  kFolderMoved,
  kInvalidDate,
  kFileClosed,
  kNoParentFolder,
  kNoTypeDescription,
  kNoSuchSpecialFolder,
  kNoHomeFolder,
  kInvalidHotkey,
  kInvalidAppUserModelId,
  kInvalidRoot,
  kTypeMismatch,
  kUnsupportedType,
  kTextTooLong,
  kLibraryNotAvailable,
  kStoreBusy,
  kStoreDamaged,
  kStoreNewerLayout,
  kNotAStore,
  kNotRegularFile,
  kLinkInPath,
  /// A link that would lead from its owner's files into another owner's.
  kUnsafeLink,
  /// A file that has a second name (a hard link), which a write would reach or split from.
  kHardLinked,
  /// A file or folder changed in place, or whose contents would be reported, that is not its
  /// folder's owner's in a folder others hold: it may have been put there under that name.
  kForeignFile,
  /// A file reached only through /proc/self/fd (SQLite's file name), where /proc is not mounted.
  kNoProcFileSystem,
  /// A failure the vocabulary has no word for; the detail holds the system's own words.
  kOther,
};

/// The text of a reason, such as `file not found`; empty for kOther.
std::wstring_view ReasonText(Reason reason);

/// What failed and why, shaped `Operation(subject): reason` on every OS.
class Error : public std::runtime_error {
 public:
  /// `detail` follows the reason's text after a blank (an invalid hotkey's text, a type
  /// name); for kOther it is the whole reason.
  Error(std::wstring operation, std::wstring subject, korvo::Reason reason, std::wstring detail = {});

  /// The operation that failed, such as `DeleteFile`.
  const std::wstring& Operation() const { return operation_; }
  /// The path or name the operation was given.
  const std::wstring& Subject() const { return subject_; }
  /// Why it failed.
  korvo::Reason Reason() const { return reason_; }
  /// What follows the reason's text (for kOther, the whole reason).
  const std::wstring& Detail() const { return detail_; }
  /// The reason as text, detail included, such as `invalid hotkey Ctrl+`.
  std::wstring ReasonLine() const;
  /// The whole message as wide text.
  std::wstring Message() const;
  /// The whole message in UTF-8, built when first asked for.
  const char* what() const noexcept override;

 private:
  std::wstring operation_;
  std::wstring subject_;
  korvo::Reason reason_;
  std::wstring detail_;
  // Most failures are contained without anyone reading the text, and a subject
  // can be megabytes long: the UTF-8 form is made only on request.
  mutable std::string message_;
};

/// What a call whose failure its caller may pass over gives back: success, or why it failed.
/// Only the reason is kept: the caller names the operation and the subject when it reports it.
class Outcome {
 public:
  /// Success.
  Outcome() = default;
  /// A failure, its reason and detail as Error takes them.
  explicit Outcome(korvo::Reason reason, std::wstring detail = {})
      : failed_(true), reason_(reason), detail_(std::move(detail)) {}
  /// The failure of an Error, without its operation and subject.
  static Outcome Of(const Error& failure) { return Outcome(failure.Reason(), failure.Detail()); }
  /// True on success.
  explicit operator bool() const { return !failed_; }
  /// Why it failed; meaningful only for a failure.
  korvo::Reason Reason() const { return reason_; }
  /// What follows the reason's text, as Error::Detail.
  const std::wstring& Detail() const { return detail_; }
  /// The reason as Error::ReasonLine words it; empty on success.
  std::wstring ReasonLine() const;
  /// Throws Error(operation, subject, this failure's reason and detail).
  [[noreturn]] void Throw(const std::wstring& operation, const std::wstring& subject) const;

 private:
  bool failed_ = false;
  korvo::Reason reason_ = korvo::Reason::kOther;
  std::wstring detail_;
};

/// What a failure to reach or look at a name says of that name, read one way on every layer.
enum class Finding {
  kNone,         ///< no failure: the name was seen
  kMissing,      ///< nothing has the name, in a folder that is there
  kPathMissing,  ///< a level above it is missing or no folder, its drive is not ready, or no such name can be
  kBlocked,      ///< it could not be looked at: a link refused, no permission, ...
};

/// The finding of a failure, by its reason alone: the one reading of every layer.
Finding FindingOf(const Outcome& why);

/// Nothing has the name, nor a level above it: a look saw nothing there, as opposed to nothing it could see.
inline bool Absent(const Outcome& why) {
  const Finding finding = FindingOf(why);
  return finding == Finding::kMissing || finding == Finding::kPathMissing;
}

/// A failure met on the way to a name, reaching the folder that holds it: a missing entry there is
/// a missing level, "path not found".
Outcome OnTheWay(Outcome why);

}  // namespace korvo
