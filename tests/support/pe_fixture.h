// A small, well-formed PE image with a version resource, built byte by byte so
// that tests can damage any one structure of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvo::testing {

class PeFixture {
 public:
  // Where each structure lies in the file (the one section maps RVA 0x1000 to file 0x200).
  static constexpr std::size_t kPeHeader = 0x40;
  static constexpr std::size_t kOptionalHeader = kPeHeader + 24;
  static constexpr std::uint32_t kResourceRva = 0x1000;
  static constexpr std::size_t kResources = 0x200;
  static constexpr std::size_t kTypeDirectory = kResources;             // level 1: RT_VERSION
  static constexpr std::size_t kNameDirectory = kResources + 0x18;      // level 2: ID 1
  static constexpr std::size_t kLanguageDirectory = kResources + 0x30;  // level 3: 0x409
  static constexpr std::size_t kDataEntry = kResources + 0x48;
  static constexpr std::size_t kVersionInfo = kResources + 0x58;
  static constexpr std::size_t kFixedInfo = kVersionInfo + 0x28;

  /// A PE32+ (or PE32) image whose fixed file version is `most`.`least` as two 32-bit words.
  explicit PeFixture(bool pe32Plus = true, std::uint32_t most = 0x00010002, std::uint32_t least = 0x00030004)
      : bytes(0x400, 0) {
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(0x3C, kPeHeader);
    bytes[kPeHeader] = 'P';
    bytes[kPeHeader + 1] = 'E';
    Put16(kPeHeader + 4, pe32Plus ? 0x8664 : 0x14C);
    Put16(kPeHeader + 6, 1);                                    // NumberOfSections
    const std::uint16_t optionalSize = pe32Plus ? 0xF0 : 0xE0;  // with 16 data directories
    Put16(kPeHeader + 20, optionalSize);
    Put16(kPeHeader + 22, pe32Plus ? 0x0022 : 0x0102);  // executable image
    const std::size_t o = kOptionalHeader;
    Put16(o, pe32Plus ? 0x20B : 0x10B);
    Put32(o + 0x20, 0x1000);  // SectionAlignment
    Put32(o + 0x24, 0x200);   // FileAlignment
    Put16(o + 0x28, 6);       // OS version
    Put16(o + 0x30, 6);       // subsystem version
    Put32(o + 0x38, 0x2000);  // SizeOfImage
    Put32(o + 0x3C, 0x200);   // SizeOfHeaders
    Put16(o + 0x44, 2);       // GUI subsystem
    if (pe32Plus) {
      Put32(o + 0x18, 0x400000);  // ImageBase (low word of the 64-bit field)
      Put32(o + 0x6C, 16);
      Put32(o + 0x70 + 2 * 8, kResourceRva);
      Put32(o + 0x70 + 2 * 8 + 4, kResourceSize);
    } else {
      Put32(o + 0x1C, 0x400000);
      Put32(o + 0x5C, 16);
      Put32(o + 0x60 + 2 * 8, kResourceRva);
      Put32(o + 0x60 + 2 * 8 + 4, kResourceSize);
    }
    const std::size_t section = o + optionalSize;
    for (std::size_t i = 0; i < 5; ++i) bytes[section + i] = static_cast<std::uint8_t>(".rsrc"[i]);
    Put32(section + 8, kResourceSize);  // VirtualSize
    Put32(section + 12, kResourceRva);
    Put32(section + 16, 0x200);  // SizeOfRawData
    Put32(section + 20, kResources);
    Put32(section + 36, 0x40000040);  // initialised data, readable

    Directory(kTypeDirectory, 16, 0x80000000u | (kNameDirectory - kResources));
    Directory(kNameDirectory, 1, 0x80000000u | (kLanguageDirectory - kResources));
    Directory(kLanguageDirectory, 0x409, kDataEntry - kResources);
    Put32(kDataEntry, static_cast<std::uint32_t>(kResourceRva + (kVersionInfo - kResources)));
    Put32(kDataEntry + 4, kVersionInfoSize);

    Put16(kVersionInfo, kVersionInfoSize);
    Put16(kVersionInfo + 2, 0x34);
    const std::u16string key = u"VS_VERSION_INFO";
    for (std::size_t i = 0; i < key.size(); ++i) Put16(kVersionInfo + 6 + 2 * i, key[i]);
    Put32(kFixedInfo, 0xFEEF04BD);
    Put32(kFixedInfo + 4, 0x00010000);
    Put32(kFixedInfo + 8, most);
    Put32(kFixedInfo + 12, least);
    // The product version beside it is another number, so a reader of the wrong field fails.
    Put32(kFixedInfo + 16, 0x00090008);
    Put32(kFixedInfo + 20, 0x00070006);
    Put32(kFixedInfo + 0x20, 0x40004);  // VOS_NT_WINDOWS32
    Put32(kFixedInfo + 0x24, 1);        // VFT_APP
  }

  void Put16(std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  void Put32(std::size_t at, std::uint32_t value) {
    Put16(at, value & 0xFFFF);
    Put16(at + 2, value >> 16);
  }
  /// The file offset of the section header.
  std::size_t SectionHeader() const { return kOptionalHeader + (bytes[kPeHeader + 20] | (bytes[kPeHeader + 21] << 8)); }
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }

  std::vector<std::uint8_t> bytes;

 private:
  static constexpr std::uint32_t kVersionInfoSize = 0x5C;
  static constexpr std::uint32_t kResourceSize = 0x58 + kVersionInfoSize;

  // A directory with one ID entry.
  void Directory(std::size_t at, std::uint32_t id, std::uint32_t target) {
    Put16(at + 14, 1);
    Put32(at + 16, id);
    Put32(at + 20, target);
  }
};

}  // namespace korvo::testing
