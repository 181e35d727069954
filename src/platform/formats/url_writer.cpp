#include "platform/formats/url_writer.h"

#include "platform/error.h"
#include "platform/shared/unicode.h"

namespace korvo {

std::string UrlFileBytes(const std::wstring& url) {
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
  return "[InternetShortcut]\r\nURL=" + encoded + "\r\n";
}

}  // namespace korvo
