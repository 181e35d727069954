#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "link_bytes.h"
#include "platform/formats/lnk_writer.h"

namespace korvo::testing {
namespace {

// Bytes from hex text; blanks are ignored.
std::string Hex(const char* text) {
  std::string bytes;
  int high = -1;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == ' ') continue;
    const int nibble = (*c >= '0' && *c <= '9') ? *c - '0' : (*c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = nibble;
    } else {
      bytes += static_cast<char>(high << 4 | nibble);
      high = -1;
    }
  }
  return bytes;
}

std::string Utf16(const char* ascii) {
  std::string bytes;
  for (const char* c = ascii; *c != '\0'; ++c) bytes += std::string{*c, '\0'};
  return bytes;
}

LnkFields EditorFields() {
  LnkFields fields;
  fields.target = L"C:\\Tools\\ed.exe";
  fields.workingDirectory = L"C:\\Tools";
  fields.description = L"Editor";
  fields.iconPath = L"C:\\Tools\\ed.ico";  // not the target: a writer that took one for the other fails
  fields.showCommand = 3;
  fields.hotkey = 0x0645;
  return fields;
}

// The 299-byte link of the format notes, field by field.
TEST(LnkWriter, WorkedExampleByteForByte) {
  std::string expected = Hex("4C000000 01140200 00000000 C0000000 00000046 D7000000 20000000");
  expected += std::string(24 + 4 + 4, '\0');
  expected += Hex("03000000 4506 0000 00000000 00000000");
  expected += Hex("5B00 1400 1F50 E04FD020 EA3A6910 A2D80800 2B30309D");
  expected += Hex("1900 2F 433A5C00") + std::string(18, '\0');
  expected += Hex("1600 3100") + std::string(8, '\0') + Hex("1000") + "Tools" + std::string(3, '\0');
  expected += Hex("1600 3200") + std::string(8, '\0') + Hex("2000") + "ed.exe" + std::string(2, '\0');
  expected += Hex("0000");
  expected += Hex("3E000000 1C000000 01000000 1C000000 2D000000 00000000 3D000000");
  expected += Hex("11000000 03000000 00000000 10000000 00");
  expected += std::string("C:\\Tools\\ed.exe") + '\0' + '\0';
  expected += Hex("0600") + Utf16("Editor");
  expected += Hex("0800") + Utf16("C:\\Tools");
  expected += Hex("0F00") + Utf16("C:\\Tools\\ed.ico");
  expected += Hex("00000000");
  ASSERT_EQ(expected.size(), 299u);

  const auto bytes = WriteLnk(EditorFields());
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, expected);
}

TEST(LnkWriter, HeaderFieldsAndFlagsFollowTheContent) {
  struct Case {
    const char* what;
    LnkFields fields;
    std::uint32_t flags;
    std::uint32_t attributes;
    char drive;  // the volume item's letter, always upper case; 0 without an ID list
  };
  LnkFields folder;
  folder.target = L"c:/Tools/";
  LnkFields firstDrive;
  firstDrive.target = L"a:\\x";
  LnkFields lastDrive;
  lastDrive.target = L"Z:\\x";
  LnkFields linuxTarget;
  linuxTarget.target = L"/usr/bin/ed";
  LnkFields onlyStrings;
  onlyStrings.description = L"d";
  onlyStrings.iconPath = L"i";
  onlyStrings.iconIndex = -3;
  onlyStrings.showCommand = 7;
  onlyStrings.hotkey = 0x0E24;
  LnkFields everyKey = EditorFields();
  everyKey.arguments = L"--portable";
  everyKey.runAsUser = true;
  everyKey.appUserModelId = L"Korvo.Editor";
  LnkFields runAsOnly;
  runAsOnly.runAsUser = true;
  // A drive letter is A to Z in either case: the characters beside them name no drive.
  const auto target = [](const wchar_t* path) {
    LnkFields fields;
    fields.target = path;
    return fields;
  };
  const Case cases[] = {
      {"before A", target(L"@:\\x"), 0x8A, 0x20, 0},
      {"after Z", target(L"[:\\x"), 0x8A, 0x20, 0},
      {"before a", target(L"`:\\x"), 0x8A, 0x20, 0},
      {"after z", target(L"{:\\x"), 0x8A, 0x20, 0},
      {"drive z", target(L"z:\\x"), 0x83, 0x20, 'Z'},
      {"drive A", target(L"A:\\x"), 0x83, 0x20, 'A'},
      {"the drive itself", target(L"C:\\"), 0x83, 0x10, 'C'},
      {"no separator", target(L"C:"), 0x8A, 0x20, 0},
      {"editor", EditorFields(), 0xD7, 0x20, 'C'},
      {"every key", everyKey, 0x20F7, 0x20, 'C'},
      {"run as only", runAsOnly, 0x2080, 0, 0},
      {"nothing set", LnkFields{}, 0x80, 0, 0},
      {"folder target", folder, 0x83, 0x10, 'C'},
      {"drive a", firstDrive, 0x83, 0x20, 'A'},
      {"drive Z", lastDrive, 0x83, 0x20, 'Z'},
      {"linux target", linuxTarget, 0x8A, 0x20, 0},
      {"strings only", onlyStrings, 0xC4, 0, 0},
  };
  for (const auto& c : cases) {
    const auto bytes = WriteLnk(c.fields);
    ASSERT_TRUE(bytes.has_value()) << c.what;
    EXPECT_EQ(U32(*bytes, 0x00), 0x4Cu) << c.what;
    EXPECT_EQ(U32(*bytes, 0x14), c.flags) << c.what;
    EXPECT_EQ(U32(*bytes, 0x18), c.attributes) << c.what;
    EXPECT_EQ(static_cast<std::int32_t>(U32(*bytes, 0x38)), c.fields.iconIndex) << c.what;
    EXPECT_EQ(U32(*bytes, 0x3C), c.fields.showCommand) << c.what;
    EXPECT_EQ(U16(*bytes, 0x40), c.fields.hotkey) << c.what;
    EXPECT_EQ(bytes->substr(bytes->size() - 4), std::string(4, '\0')) << c.what;
    // After the size word and the 0x14-byte root item: the volume item's size, type and letter.
    if (c.drive != 0) {
      EXPECT_EQ(bytes->substr(0x62, 4), std::string("\x19\0\x2F", 3) + c.drive) << c.what;
    }
  }
}

TEST(LnkWriter, TargetWithoutDriveIsLinkInfoAndRelativePath) {
  LnkFields fields;
  fields.target = L"/usr/bin/ed";
  const auto bytes = WriteLnk(fields);
  ASSERT_TRUE(bytes.has_value());
  std::string expected = Hex("3A000000 1C000000 01000000 1C000000 2D000000 00000000 39000000");
  expected += Hex("11000000 03000000 00000000 10000000 00");
  expected += std::string("/usr/bin/ed") + '\0' + '\0';
  expected += Hex("0B00") + Utf16("/usr/bin/ed");
  expected += Hex("00000000");
  EXPECT_EQ(bytes->substr(0x4C), expected);
}

TEST(LnkWriter, NonAsciiTargetGetsUnicodeCopiesAndItems) {
  LnkFields fields;
  fields.target = L"C:\\\u0414\u043E\u043A\\ed.exe";  // "C:\Док\ed.exe"
  fields.description = L"\U0001F600";
  const auto bytes = WriteLnk(fields);
  ASSERT_TRUE(bytes.has_value());
  // Shell items: root 0x14, volume 0x19, then the folder as a Unicode item (type 0x35).
  const std::size_t folderItem = 0x4C + 2 + 0x14 + 0x19;
  EXPECT_EQ(static_cast<std::uint8_t>((*bytes)[folderItem + 2]), 0x35);
  EXPECT_EQ(bytes->substr(folderItem + 14, 8), Hex("1404 3E04 3A04 0000"));
  const std::size_t linkInfo = 0x4C + 2 + U16(*bytes, 0x4C);
  EXPECT_EQ(U32(*bytes, linkInfo + 4), 0x24u);
  const std::uint32_t basePath = U32(*bytes, linkInfo + 0x10);
  EXPECT_EQ(basePath, 0x24u + 0x11u);
  EXPECT_EQ(bytes->substr(linkInfo + basePath, 14), std::string("C:\\???\\ed.exe") + '\0');
  const std::uint32_t unicodePath = U32(*bytes, linkInfo + 0x1C);
  EXPECT_EQ(bytes->substr(linkInfo + unicodePath, 28),
            Hex("4300 3A00 5C00 1404 3E04 3A04 5C00 6500 6400 2E00 6500 7800 6500 0000"));
  const std::uint32_t unicodeSuffix = U32(*bytes, linkInfo + 0x20);
  EXPECT_EQ(unicodeSuffix, unicodePath + 28);
  EXPECT_EQ(U32(*bytes, linkInfo), unicodeSuffix + 2);
  // The description counts UTF-16 units: one character outside the BMP is two.
  const std::size_t name = linkInfo + U32(*bytes, linkInfo);
  EXPECT_EQ(bytes->substr(name), Hex("0200 3DD8 00DE 00000000"));
}

// The arguments between the working folder and the icon; the ID in a PropertyStoreDataBlock
// (MS-SHLLINK 2.5.7) holding one serialized property storage (MS-PROPSTORE 2.2, 2.3) whose
// one value is a VT_LPWSTR string (MS-OLEPS 2.7, 2.15) padded to four bytes.
TEST(LnkWriter, ArgumentsAndApplicationIdInTheirPlaces) {
  struct Case {
    const wchar_t* appid;
    const char* value;  // the typed value: type, padding, count with terminator, characters, padding
  };
  const Case cases[] = {
      {L"A.B", "1F000000 04000000 41002E00 42000000"},
      {L"AB", "1F000000 03000000 41004200 00000000"},
  };
  for (const auto& c : cases) {
    LnkFields fields;
    fields.workingDirectory = L"W";
    fields.arguments = L"-x";
    fields.iconPath = L"I";
    fields.appUserModelId = c.appid;
    const auto bytes = WriteLnk(fields);
    ASSERT_TRUE(bytes.has_value()) << c.appid;
    EXPECT_EQ(U32(*bytes, 0x14), 0xF0u) << c.appid;
    std::string expected = Hex("0100 5700  0200 2D00 7800  0100 4900");
    expected += Hex("41000000 090000A0");                    // block size, PropertyStore signature
    expected += Hex("35000000 31535053");                    // storage size, version "1SPS"
    expected += Hex("55284C9F 799F394B A8D0E1D4 2DE1D5F3");  // {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}
    expected += Hex("19000000 05000000 00") + Hex(c.value);  // value size, property 5, reserved
    expected += Hex("00000000 00000000 00000000");           // end of values, of storages, of the link
    EXPECT_EQ(bytes->substr(0x4C), expected) << c.appid;
  }
}

TEST(LnkWriter, AnIdTheShellRefusesIsNotWritten) {
  LnkFields fields;
  fields.appUserModelId = L"Korvo Editor";
  EXPECT_FALSE(WriteLnk(fields).has_value());
  fields.appUserModelId.assign(129, L'a');
  EXPECT_FALSE(WriteLnk(fields).has_value());
  fields.appUserModelId.assign(128, L'a');
  EXPECT_TRUE(WriteLnk(fields).has_value());
}

// The 8-bit copy of the target keeps ASCII (up to 0x7F) and writes one "?" for any other
// character, whatever its first and following UTF-8 bytes are.
// A doubled separator makes no empty item; U+0080 alone makes the copies Unicode.
TEST(LnkWriter, ItemsAndCopiesAtTheirEdges) {
  const auto write = [](const wchar_t* target) {
    LnkFields fields;
    fields.target = target;
    return WriteLnk(fields).value_or(std::string());
  };
  EXPECT_EQ(write(L"C:\\Tools\\\\ed.exe").substr(0x4C, 2), write(L"C:\\Tools\\ed.exe").substr(0x4C, 2));
  const auto infoHeader = [](const std::string& bytes) { return U32(bytes, 0x4C + 2 + U16(bytes, 0x4C) + 4); };
  EXPECT_EQ(infoHeader(write(L"C:\\x\x7F")), 0x1Cu);
  EXPECT_EQ(infoHeader(write(L"C:\\x\u0080")), 0x24u);
}

TEST(LnkWriter, TheAnsiCopyOfTheTargetHasOneQuestionMarkACharacter) {
  const std::pair<const wchar_t*, std::string> cases[] = {
      {L"C:\\a\x7F\\x", "C:\\a\x7F\\x"},
      {L"C:\\\u0080\u00BF\u0400\u07FF\u0800\\x", "C:\\?????\\x"},
  };
  for (const auto& [target, copy] : cases) {
    LnkFields fields;
    fields.target = target;
    const auto bytes = WriteLnk(fields);
    ASSERT_TRUE(bytes.has_value()) << copy;
    const std::size_t linkInfo = 0x4C + 2 + U16(*bytes, 0x4C);
    EXPECT_EQ(bytes->substr(linkInfo + U32(*bytes, linkInfo + 0x10), copy.size() + 1), copy + '\0') << copy;
  }
}

TEST(LnkWriter, TextsTooLongForTheirSizeFieldAreRefused) {
  LnkFields longDescription;
  longDescription.description.assign(70000, L'a');
  EXPECT_FALSE(WriteLnk(longDescription).has_value());
  LnkFields longComponent;
  longComponent.target = L"C:\\" + std::wstring(70000, L'a');
  EXPECT_FALSE(WriteLnk(longComponent).has_value());
  LnkFields longArguments;
  longArguments.arguments.assign(70000, L'a');
  EXPECT_FALSE(WriteLnk(longArguments).has_value());
  LnkFields longest;
  longest.description.assign(65535, L'a');
  EXPECT_TRUE(WriteLnk(longest).has_value());
  longest.description += L'a';
  EXPECT_FALSE(WriteLnk(longest).has_value());
  // The ID list counts its bytes in 16 bits: the root and volume items, one item of 16 bytes
  // and the name, and the closing zero fill 65,535 bytes with a 65,472-character name.
  LnkFields longestComponent;
  longestComponent.target = L"C:\\" + std::wstring(65472, L'a');
  EXPECT_TRUE(WriteLnk(longestComponent).has_value());
  longestComponent.target += L"aa";
  EXPECT_FALSE(WriteLnk(longestComponent).has_value());
}

}  // namespace
}  // namespace korvo::testing
