#include "platform/error.h"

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
    case Reason::kInvalidRoot: return L"invalid root";
    case Reason::kTypeMismatch: return L"type mismatch";
    case Reason::kUnsupportedType: return L"unsupported type";
    case Reason::kTextTooLong: return L"text too long";
    case Reason::kLibraryNotAvailable: return L"library not available";
    case Reason::kStoreBusy: return L"registry store is busy";
    case Reason::kStoreDamaged: return L"registry store is damaged";
    case Reason::kStoreNewerLayout: return L"registry store has a newer layout";
    case Reason::kNotAStore: return L"not a registry store";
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

std::wstring Error::Message() const { return operation_ + L"(" + subject_ + L"): " + ReasonLine(); }

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendWide(std::wstring& out, char32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(cp);
}

}  // namespace

std::string ToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
        const char32_t low = static_cast<char32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      AppendWide(out, 0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    const bool overlong = (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (!ok || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendWide(out, 0xFFFD);
      ++i;
      continue;
    }
    AppendWide(out, cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace korvo
