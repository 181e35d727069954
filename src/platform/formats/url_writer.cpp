#include "platform/formats/url_writer.h"

#include "platform/error.h"
#include "platform/formats/lnk_writer.h"
#include "text/unicode.h"

namespace korvo {
namespace {

std::string EncodedUrl(const std::wstring& url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char byte : ToUtf8(url)) {
    // Line breaks would end the value early; they are encoded like non-ASCII bytes.
    if (byte >= 0x80 || byte == '\r' || byte == '\n') {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    } else {
      encoded += static_cast<char>(byte);
    }
  }
  return encoded;
}

// The icon file as it is: readers take the value in their own code page, so only ASCII
// means the same file to every one of them, and a control character could end the line.
std::string IconFileText(const std::wstring& file) {
  std::string text;
  for (const wchar_t c : file) {
    const std::uint32_t value = static_cast<char32_t>(c);
    if (value < 0x20 || value == 0x7F) throw Error(L"SaveUrl", file, Reason::kInvalidName);
    if (value >= 0x80) throw Error(L"SaveUrl", file, Reason::kNotInCodePage);
    text += static_cast<char>(value);
  }
  return text;
}

}  // namespace

std::string UrlFileBytes(const UrlProperties& properties) {
  std::string bytes = "[InternetShortcut]\r\nURL=" + EncodedUrl(properties.url) + "\r\n";
  const IconLocation icon = SplitIconLocation(properties.iconLocation);
  if (!icon.path.empty()) {
    bytes += "IconFile=" + IconFileText(icon.path) + "\r\n";
    bytes += "IconIndex=" + std::to_string(icon.index) + "\r\n";
  }
  return bytes;
}

}  // namespace korvo
