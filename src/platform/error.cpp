#include "platform/error.h"

#include "text/unicode.h"

namespace korvo {

std::wstring_view ReasonText(Reason reason) {
  switch (reason) {
    case Reason::kFileNotFound: return L"file not found";
    case Reason::kPathNotFound: return L"path not found";
    case Reason::kAccessDenied: return L"access denied";
    case Reason::kFileInUse: return L"file in use";
    case Reason::kFileExists: return L"file already exists";
    case Reason::kFolderNotEmpty: return L"folder not empty";
    case Reason::kNotAFolder: return L"not a folder";
    case Reason::kInvalidName: return L"invalid name";
    case Reason::kNameTooLong: return L"name too long";
    case Reason::kOtherDrive: return L"cannot move to another drive";
    case Reason::kDiskFull: return L"disk full";
    case Reason::kDeviceNotReady: return L"device not ready";
    case Reason::kOutOfMemory: return L"out of memory";
    case Reason::kInvalidArgument: return L"invalid argument";
    case Reason::kNotSupported: return L"not supported";
    case Reason::kNotInCodePage: return L"character not in the code page";
    case Reason::kCannotResolveLink: return L"cannot resolve link";
    case Reason::kFolderMoved: return L"folder moved while in use";
    case Reason::kInvalidDate: return L"invalid date";
    case Reason::kFileClosed: return L"file closed";
    case Reason::kNoParentFolder: return L"no parent folder";
    case Reason::kNoTypeDescription: return L"no type description";
    case Reason::kNoSuchSpecialFolder: return L"no such special folder";
    case Reason::kNoHomeFolder: return L"no home folder";
    case Reason::kInvalidHotkey: return L"invalid hotkey";
    case Reason::kInvalidAppUserModelId: return L"invalid application ID";
    case Reason::kInvalidRoot: return L"invalid root";
    case Reason::kTypeMismatch: return L"type mismatch";
    case Reason::kUnsupportedType: return L"unsupported type";
    case Reason::kTextTooLong: return L"text too long";
    case Reason::kLibraryNotAvailable: return L"library not available";
    case Reason::kStoreBusy: return L"registry store is busy";
    case Reason::kStoreDamaged: return L"registry store is damaged";
    case Reason::kStoreNewerLayout: return L"registry store has a newer layout";
    case Reason::kNotAStore: return L"not a registry store";
    case Reason::kNotRegularFile: return L"not a regular file";
    case Reason::kLinkInPath: return L"link in the path";
    case Reason::kUnsafeLink: return L"link into another owner's files refused";
    case Reason::kHardLinked: return L"file has more than one name";
    case Reason::kForeignFile: return L"file not owned by its folder's owner refused";
    case Reason::kNoProcFileSystem: return L"needs the /proc file system, which is not mounted";
    case Reason::kOther: return L"";
  }
  return L"";
}

namespace {

std::wstring LineOf(Reason reason, const std::wstring& detail) {
  std::wstring line(ReasonText(reason));
  if (!detail.empty()) {
    if (!line.empty()) line += L' ';
    line += detail;
  }
  return line;
}

}  // namespace

Error::Error(std::wstring operation, std::wstring subject, korvo::Reason reason, std::wstring detail)
    : std::runtime_error(ToUtf8(operation)),
      operation_(std::move(operation)),
      subject_(std::move(subject)),
      reason_(reason),
      detail_(std::move(detail)) {}

const char* Error::what() const noexcept {
  if (message_.empty()) {
    try {
      // Built in one UTF-8 buffer: wide intermediate texts of a long subject
      // would cost several times as much.
      const std::wstring reason = ReasonLine();
      std::string message;
      message.reserve(operation_.size() + subject_.size() + reason.size() + 4);
      message += ToUtf8(operation_) + "(";
      message += ToUtf8(subject_);
      message += "): " + ToUtf8(reason);
      message_ = std::move(message);
    } catch (...) {
      // Out of memory: the operation's name, kept by the base, still says something.
      message_.clear();
      return std::runtime_error::what();
    }
  }
  return message_.c_str();
}

std::wstring Error::ReasonLine() const { return LineOf(reason_, detail_); }

std::wstring Outcome::ReasonLine() const { return failed_ ? LineOf(reason_, detail_) : std::wstring(); }

void Outcome::Throw(const std::wstring& operation, const std::wstring& subject) const {
  throw Error(operation, subject, reason_, detail_);
}

Finding FindingOf(const Outcome& why) {
  if (why) return Finding::kNone;
  switch (why.Reason()) {
    case Reason::kFileNotFound: return Finding::kMissing;
    case Reason::kPathNotFound:
    case Reason::kNotAFolder:
    case Reason::kInvalidName:
    case Reason::kDeviceNotReady: return Finding::kPathMissing;
    default: return Finding::kBlocked;
  }
}

Outcome OnTheWay(Outcome why) {
  if (!why && why.Reason() == Reason::kFileNotFound) return Outcome(Reason::kPathNotFound);
  return why;
}

std::wstring Error::Message() const { return operation_ + L"(" + subject_ + L"): " + ReasonLine(); }

}  // namespace korvo
