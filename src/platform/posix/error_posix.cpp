// POSIX: errno in korvo's words.
#include "platform/posix/error_posix.h"

#include <cerrno>
#include <cstring>
#include <cwctype>

#include "text/text.h"
#include "text/unicode.h"

namespace korvo {

Error ErrnoError(const std::wstring& operation, const std::wstring& subject, int error) {
  if (error == kUnsafeLink) return Error(operation, subject, Reason::kUnsafeLink);
  if (error == kHardLinkedFile) return Error(operation, subject, Reason::kHardLinked);
  if (error == kForeignFile) return Error(operation, subject, Reason::kForeignFile);
  if (error == kNotRegularEntry) return Error(operation, subject, Reason::kNotRegularFile);
  Reason reason = Reason::kOther;
  // The one translation of errno into korvo's words.
  switch (error) {
    case ENOENT: reason = Reason::kFileNotFound; break;
    case ENOTDIR: reason = Reason::kPathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: reason = Reason::kAccessDenied; break;
    case ETXTBSY:
    case EBUSY: reason = Reason::kFileInUse; break;
    case EEXIST: reason = Reason::kFileExists; break;
    case ENOTEMPTY: reason = Reason::kFolderNotEmpty; break;
    case EXDEV: reason = Reason::kOtherDrive; break;
    case EINVAL: reason = Reason::kInvalidArgument; break;
    case ENAMETOOLONG: reason = Reason::kNameTooLong; break;
    case EILSEQ: reason = Reason::kInvalidName; break;
    case ENOSPC:
    case EDQUOT: reason = Reason::kDiskFull; break;
    case ENOMEM: reason = Reason::kOutOfMemory; break;
    case ENOTSUP: reason = Reason::kNotSupported; break;
    default: break;
  }
  if (reason != Reason::kOther) return Error(operation, subject, reason);
  korvo::text::TakePendingLocale();
  std::wstring text = FromUtf8(std::strerror(error));
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return Error(operation, subject, Reason::kOther, text);
}

Outcome ErrnoOutcome(int error) { return error == 0 ? Outcome() : Outcome::Of(ErrnoError({}, {}, error)); }

void ThrowErrno(const wchar_t* operation, const std::wstring& subject, int error) {
  throw ErrnoError(operation, subject, error);
}

}  // namespace korvo
