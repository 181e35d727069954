// POSIX: errno in korvo's words.
#include "platform/posix/error_posix.h"

#include <cerrno>
#include <cstring>
#include <cwctype>

#include "text/text.h"
#include "text/unicode.h"

namespace korvo {

Outcome SysResult::ToOutcome() const {
  if (refused_) return Outcome(reason_);
  Reason reason = Reason::kOther;
  // The one translation of errno into korvo's words.
  switch (errno_) {
    case 0: return {};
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
  if (reason != Reason::kOther) return Outcome(reason);
  korvo::text::TakePendingLocale();
  std::wstring text = FromUtf8(std::strerror(errno_));
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return Outcome(Reason::kOther, text);
}

void SysResult::Throw(const std::wstring& operation, const std::wstring& subject) const {
  ToOutcome().Throw(operation, subject);
}

}  // namespace korvo
