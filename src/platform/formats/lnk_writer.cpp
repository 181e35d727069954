#include "platform/formats/lnk_writer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "platform/shared/app_id.h"
#include "platform/shared/hotkey.h"
#include "platform/shared/little_endian.h"
#include "text/unicode.h"

namespace korvo {
namespace {

constexpr std::uint32_t kHasIdList = 0x01;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasName = 0x04;
constexpr std::uint32_t kHasRelativePath = 0x08;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kRunAsUser = 0x2000;

constexpr std::uint32_t kPropertyStoreSignature = 0xA0000009;
constexpr std::uint32_t kSerializedStorageVersion = 0x53505331;  // "1SPS"
constexpr std::uint16_t kTypeUnicodeString = 0x001F;             // VT_LPWSTR
// {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, the application user model properties; the ID is number 5.
constexpr std::array<std::uint8_t, 16> kAppUserModelFormat = {0x55, 0x28, 0x4C, 0x9F, 0x79, 0x9F, 0x39, 0x4B,
                                                              0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3};
constexpr std::uint32_t kAppUserModelIdProperty = 5;

constexpr std::array<std::uint8_t, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// {20D04FE0-3AEA-1069-A2D8-08002B30309D}, "My Computer", the root of every drive path.
constexpr std::array<std::uint8_t, 16> kMyComputerClsid = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                                           0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

// Everything is little-endian and packed with no alignment between structures.
class Bytes {
 public:
  void U8(std::uint8_t value) { data_ += static_cast<char>(value); }
  void U16(std::uint16_t value) { PutLittleEndian<2>(data_, value); }
  void U32(std::uint32_t value) { PutLittleEndian<4>(data_, value); }
  void Raw(const std::string& bytes) { data_ += bytes; }
  template <std::size_t N>
  void Raw(const std::array<std::uint8_t, N>& bytes) {
    for (const auto byte : bytes) U8(byte);
  }
  void Zeros(std::size_t count) { data_.append(count, '\0'); }
  std::size_t Size() const { return data_.size(); }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

std::string Utf16Bytes(const std::u16string& units) {
  Bytes bytes;
  for (const char16_t unit : units) bytes.U16(unit);
  return bytes.Data();
}

// The 8-bit copy readers without Unicode support use: ASCII as is, every other
// character "?", since the reader's code page is not known when the file is written.
std::string AnsiCopy(const std::wstring& text) {
  std::string copy;
  for (const char byte : ToUtf8(text)) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80)
      copy += byte;
    else if (value >= 0xC0)
      copy += '?';  // the first byte of one character
  }
  return copy;
}

bool IsAscii(const std::wstring& text) {
  for (const wchar_t c : text) {
    if (static_cast<std::uint32_t>(c) >= 0x80) return false;
  }
  return true;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// One file-system shell item in the classic layout (no extension block): the name in
// ASCII, or in UTF-16 with the Unicode type bit when it has other characters.
std::optional<std::string> PathItem(const std::wstring& name, bool folder) {
  Bytes item;
  const bool unicode = !IsAscii(name);
  std::uint8_t type = folder ? 0x31 : 0x32;
  if (unicode) type |= 0x04;
  item.U8(type);
  item.U8(0);
  item.U32(0);  // file size: not known here
  item.U32(0);  // DOS date and time: not set
  item.U16(static_cast<std::uint16_t>(folder ? kAttributeDirectory : kAttributeArchive));
  if (unicode) {
    item.Raw(Utf16Bytes(ToUtf16(name)));
    item.U16(0);
  } else {
    item.Raw(AnsiCopy(name));
    item.U8(0);
  }
  item.U8(0);  // no short name
  if ((item.Size() + 2) % 2 != 0) item.U8(0);
  if (item.Size() + 2 > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  Bytes sized;
  sized.U16(static_cast<std::uint16_t>(item.Size() + 2));
  sized.Raw(item.Data());
  return sized.Data();
}

// Root "My Computer", the volume "C:\", then one item per path component.
std::optional<std::string> IdList(const std::wstring& target) {
  Bytes items;
  items.U16(0x14);
  items.U8(0x1F);
  items.U8(0x50);
  items.Raw(kMyComputerClsid);
  items.U16(0x19);
  items.U8(0x2F);
  items.U8(static_cast<std::uint8_t>(target[0] >= L'a' ? target[0] - (L'a' - L'A') : target[0]));
  items.Raw(std::string(":\\", 2));
  items.Zeros(0x19 - 6);
  std::size_t from = 3;
  while (from < target.size()) {
    std::size_t end = from;
    while (end < target.size() && !IsSeparator(target[end])) ++end;
    if (end > from) {
      const auto item = PathItem(target.substr(from, end - from), end < target.size());
      if (!item) return std::nullopt;
      items.Raw(*item);
    }
    from = end + 1;
  }
  items.U16(0);
  if (items.Size() > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  Bytes list;
  list.U16(static_cast<std::uint16_t>(items.Size()));
  list.Raw(items.Data());
  return list.Data();
}

// The local base path on a fixed drive, with a Unicode copy when the path is not ASCII.
std::string LinkInfo(const std::wstring& target) {
  const bool unicode = !IsAscii(target);
  const std::uint32_t headerSize = unicode ? 0x24 : 0x1C;
  const std::uint32_t volumeIdSize = 0x11;
  const std::string basePath = AnsiCopy(target) + '\0';
  const std::string suffix(1, '\0');
  const std::string basePathUnicode = unicode ? Utf16Bytes(ToUtf16(target)) + std::string(2, '\0') : std::string();
  const std::string suffixUnicode = unicode ? std::string(2, '\0') : std::string();

  const std::uint32_t basePathOffset = headerSize + volumeIdSize;
  const auto suffixOffset = static_cast<std::uint32_t>(basePathOffset + basePath.size());
  const auto basePathUnicodeOffset = static_cast<std::uint32_t>(suffixOffset + suffix.size());
  const auto suffixUnicodeOffset = static_cast<std::uint32_t>(basePathUnicodeOffset + basePathUnicode.size());
  const auto size = static_cast<std::uint32_t>(suffixUnicodeOffset + suffixUnicode.size());

  Bytes info;
  info.U32(size);
  info.U32(headerSize);
  info.U32(0x01);  // VolumeIDAndLocalBasePath
  info.U32(headerSize);
  info.U32(basePathOffset);
  info.U32(0);  // no network link
  info.U32(suffixOffset);
  if (unicode) {
    info.U32(basePathUnicodeOffset);
    info.U32(suffixUnicodeOffset);
  }
  info.U32(volumeIdSize);
  info.U32(3);  // DRIVE_FIXED
  info.U32(0);  // serial number
  info.U32(0x10);
  info.U8(0);  // empty label
  info.Raw(basePath);
  info.Raw(suffix);
  info.Raw(basePathUnicode);
  info.Raw(suffixUnicode);
  return info.Data();
}

// A counted UTF-16 string without terminator.
bool AppendString(Bytes& out, const std::wstring& text) {
  const std::u16string units = ToUtf16(text);
  if (units.size() > std::numeric_limits<std::uint16_t>::max()) return false;
  out.U16(static_cast<std::uint16_t>(units.size()));
  out.Raw(Utf16Bytes(units));
  return true;
}

// A PropertyStoreDataBlock with one serialized property storage (MS-PROPSTORE) that holds
// the ID as its one string property. Every size counts its own field.
std::string AppUserModelIdBlock(const std::wstring& id) {
  const std::u16string units = ToUtf16(id);
  Bytes value;  // a typed value: the type, two bytes of padding, the counted string with its terminator
  value.U16(kTypeUnicodeString);
  value.U16(0);
  value.U32(static_cast<std::uint32_t>(units.size() + 1));
  value.Raw(Utf16Bytes(units));
  value.U16(0);
  while (value.Size() % 4 != 0) value.U8(0);

  Bytes storage;
  storage.U32(static_cast<std::uint32_t>(4 + 4 + kAppUserModelFormat.size() + 4 + 4 + 1 + value.Size() + 4));
  storage.U32(kSerializedStorageVersion);
  storage.Raw(kAppUserModelFormat);
  storage.U32(static_cast<std::uint32_t>(4 + 4 + 1 + value.Size()));
  storage.U32(kAppUserModelIdProperty);
  storage.U8(0);  // reserved
  storage.Raw(value.Data());
  storage.U32(0);  // no more values

  Bytes block;
  block.U32(static_cast<std::uint32_t>(4 + 4 + storage.Size() + 4));
  block.U32(kPropertyStoreSignature);
  block.Raw(storage.Data());
  block.U32(0);  // no more storages
  return block.Data();
}

}  // namespace

IconLocation SplitIconLocation(const std::wstring& location) {
  IconLocation icon;
  const auto comma = location.rfind(L',');
  if (comma == std::wstring::npos) {
    icon.path = location;
    return icon;
  }
  icon.path = location.substr(0, comma);
  std::size_t at = comma + 1;
  while (at < location.size() && location[at] == L' ') ++at;
  bool negative = false;
  if (at < location.size() && (location[at] == L'-' || location[at] == L'+')) negative = location[at++] == L'-';
  std::int64_t value = 0;
  for (; at < location.size() && location[at] >= L'0' && location[at] <= L'9'; ++at) {
    // Digits beyond the 32-bit range are kept at its end instead of wrapping round.
    value = std::min<std::int64_t>(value * 10 + (location[at] - L'0'), std::int64_t{1} << 31);
  }
  if (negative) value = -value;
  icon.index = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
  return icon;
}

std::uint32_t ShowCommandFor(std::int16_t windowStyle) {
  return (windowStyle == 3 || windowStyle == 7) ? static_cast<std::uint32_t>(windowStyle) : 1;
}

std::optional<LnkFields> ToLnkFields(const LinkProperties& properties) {
  const auto hotkey = ParseHotkey(properties.hotkey);
  if (!hotkey) return std::nullopt;
  const IconLocation icon = SplitIconLocation(properties.iconLocation);
  LnkFields fields;
  fields.target = properties.targetPath;
  fields.workingDirectory = properties.workingDirectory;
  fields.description = properties.description;
  fields.iconPath = icon.path;
  fields.iconIndex = icon.index;
  fields.showCommand = ShowCommandFor(properties.windowStyle);
  fields.hotkey = *hotkey;
  fields.arguments = properties.arguments;
  fields.runAsUser = properties.runAsAdministrator;
  fields.appUserModelId = properties.appUserModelId;
  return fields;
}

LnkFields LinkFieldsFor(const std::wstring& path, const LinkProperties& properties) {
  if (!IsValidAppUserModelId(properties.appUserModelId)) {
    throw Error(L"SaveLink", path, Reason::kInvalidAppUserModelId, properties.appUserModelId);
  }
  auto fields = ToLnkFields(properties);
  if (!fields) throw Error(L"SaveLink", path, Reason::kInvalidHotkey, properties.hotkey);
  return std::move(*fields);
}

bool IsDrivePath(const std::wstring& path) {
  if (path.size() < 3) return false;
  const wchar_t letter = path[0];
  const bool isLetter = (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
  return isLetter && path[1] == L':' && IsSeparator(path[2]);
}

std::optional<std::string> WriteLnk(const LnkFields& fields) {
  const bool hasTarget = !fields.target.empty();
  const bool drivePath = IsDrivePath(fields.target);
  std::uint32_t flags = kIsUnicode;
  if (hasTarget && drivePath) flags |= kHasIdList;
  if (hasTarget) flags |= kHasLinkInfo;
  if (!fields.description.empty()) flags |= kHasName;
  if (hasTarget && !drivePath) flags |= kHasRelativePath;
  if (!fields.workingDirectory.empty()) flags |= kHasWorkingDir;
  if (!fields.arguments.empty()) flags |= kHasArguments;
  if (!fields.iconPath.empty()) flags |= kHasIconLocation;
  if (fields.runAsUser) flags |= kRunAsUser;

  std::int32_t attributes = 0;
  if (hasTarget) attributes = IsSeparator(fields.target.back()) ? kAttributeDirectory : kAttributeArchive;

  Bytes out;
  out.U32(0x4C);
  out.Raw(kLinkClsid);
  out.U32(flags);
  out.U32(static_cast<std::uint32_t>(attributes));
  out.Zeros(3 * 8);  // creation, access and write times: not set
  out.U32(0);        // target size: not known here
  out.U32(static_cast<std::uint32_t>(fields.iconIndex));
  out.U32(fields.showCommand);
  out.U16(fields.hotkey);
  out.Zeros(2 + 4 + 4);

  if (flags & kHasIdList) {
    const auto list = IdList(fields.target);
    if (!list) return std::nullopt;
    out.Raw(*list);
  }
  if (flags & kHasLinkInfo) out.Raw(LinkInfo(fields.target));
  if ((flags & kHasName) && !AppendString(out, fields.description)) return std::nullopt;
  if ((flags & kHasRelativePath) && !AppendString(out, fields.target)) return std::nullopt;
  if ((flags & kHasWorkingDir) && !AppendString(out, fields.workingDirectory)) return std::nullopt;
  if ((flags & kHasArguments) && !AppendString(out, fields.arguments)) return std::nullopt;
  if ((flags & kHasIconLocation) && !AppendString(out, fields.iconPath)) return std::nullopt;
  // An ID the shell would refuse is not written as though it were one.
  if (!fields.appUserModelId.empty()) {
    if (!IsValidAppUserModelId(fields.appUserModelId)) return std::nullopt;
    out.Raw(AppUserModelIdBlock(fields.appUserModelId));
  }
  out.U32(0);  // terminal block
  return out.Data();
}

}  // namespace korvo
