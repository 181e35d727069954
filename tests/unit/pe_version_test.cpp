#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>

#include "pe_fixture.h"
#include "platform/formats/pe_version.h"

namespace korvo::testing {
namespace {

using Fixture = PeFixture;

// Gives the optional header another length, with the section table moved to follow it.
void ShortenOptionalHeader(PeFixture& image, std::uint16_t length) {
  const std::size_t from = image.SectionHeader();
  const std::size_t to = Fixture::kOptionalHeader + length;
  std::copy_n(image.bytes.begin() + static_cast<long>(from), 40, image.bytes.begin() + static_cast<long>(to));
  image.Put16(Fixture::kPeHeader + 20, length);
}

TEST(PeVersion, ReadsTheFixedFileVersionOfPe32AndPe32Plus) {
  struct Case {
    const char* what;
    PeFixture image;
    std::function<void(PeFixture&)> change;
    const wchar_t* version;
  };
  const Case cases[] = {
      {"PE32+", PeFixture(true), [](PeFixture&) {}, L"1.2.3.4"},
      {"PE32", PeFixture(false), [](PeFixture&) {}, L"1.2.3.4"},
      // Each part is an unsigned 16-bit number.
      {"parts at their ends", PeFixture(true, 0xFFFF0000, 0x8000FFFF), [](PeFixture&) {}, L"65535.0.32768.65535"},
      // The version block (RVA 0x1058, 0x5C bytes) ends 0xB4 bytes into the section.
      {"block ends with the section's data", PeFixture(true),
       [](PeFixture& f) { f.Put32(f.SectionHeader() + 16, 0xB4); }, L"1.2.3.4"},
      // The resource entry is the third data directory and ends 0x88 bytes into the optional header.
      {"three data directories", PeFixture(true), [](PeFixture& f) { f.Put32(Fixture::kOptionalHeader + 0x6C, 3); },
       L"1.2.3.4"},
      {"optional header ends with the resource entry", PeFixture(true),
       [](PeFixture& f) { ShortenOptionalHeader(f, 0x88); }, L"1.2.3.4"},
      // An address at the end of one section belongs to the next.
      {"resources in a section that starts where another ends", PeFixture(true),
       [](PeFixture& f) {
         const std::size_t first = f.SectionHeader();
         std::copy_n(f.bytes.begin() + static_cast<long>(first), 40, f.bytes.begin() + static_cast<long>(first + 40));
         f.Put16(Fixture::kPeHeader + 6, 2);
         f.Put32(first + 8, 0x800);   // VirtualSize
         f.Put32(first + 12, 0x800);  // VirtualAddress: up to the resources' 0x1000
         f.Put32(first + 16, 0x200);
         f.Put32(first + 20, 0);
       },
       L"1.2.3.4"},
  };
  for (const auto& c : cases) {
    PeFixture image = c.image;
    c.change(image);
    EXPECT_EQ(ReadPeFileVersion(image.bytes), c.version) << c.what;
  }
}

TEST(PeVersion, TakesTheFirstNameAndLanguageWhenIdOneIsAbsent) {
  PeFixture image;
  image.Put32(Fixture::kNameDirectory + 16, 7);
  image.Put32(Fixture::kLanguageDirectory + 16, 0x419);
  EXPECT_EQ(ReadPeFileVersion(image.bytes), L"1.2.3.4");
}

TEST(PeVersion, EveryTruncationGivesEmpty) {
  const PeFixture image;
  // The version block ends the resource data; any shorter file cannot hold it.
  const std::size_t end = Fixture::kFixedInfo + 0x34;
  for (std::size_t size = 0; size < end; ++size) {
    const std::vector<std::uint8_t> cut(image.bytes.begin(), image.bytes.begin() + static_cast<long>(size));
    EXPECT_EQ(ReadPeFileVersion(cut), L"") << size;
  }
}

TEST(PeVersion, DamagedStructuresGiveEmpty) {
  struct Case {
    const char* what;
    std::function<void(PeFixture&)> damage;
  };
  const Case cases[] = {
      {"not MZ", [](PeFixture& f) { f.bytes[0] = 'X'; }},
      {"PE offset past the end", [](PeFixture& f) { f.Put32(0x3C, 0xFFFFFFF0u); }},
      {"no PE signature", [](PeFixture& f) { f.bytes[Fixture::kPeHeader + 1] = 'X'; }},
      {"unknown optional magic", [](PeFixture& f) { f.Put16(Fixture::kOptionalHeader, 0x107); }},
      {"two data directories", [](PeFixture& f) { f.Put32(Fixture::kOptionalHeader + 0x6C, 2); }},
      {"optional header too small", [](PeFixture& f) { f.Put16(Fixture::kPeHeader + 20, 0x80); }},
      {"optional header one byte short of the resource entry", [](PeFixture& f) { ShortenOptionalHeader(f, 0x87); }},
      {"no sections", [](PeFixture& f) { f.Put16(Fixture::kPeHeader + 6, 0); }},
      {"65535 sections", [](PeFixture& f) { f.Put16(Fixture::kPeHeader + 6, 0xFFFF); }},
      {"no resource directory", [](PeFixture& f) { f.Put32(Fixture::kOptionalHeader + 0x80, 0); }},
      {"resources outside every section", [](PeFixture& f) { f.Put32(Fixture::kOptionalHeader + 0x80, 0x9000); }},
      {"section data past the end of file", [](PeFixture& f) { f.Put32(f.SectionHeader() + 20, 0xFFFFFF00u); }},
      {"version block one byte past the section's data", [](PeFixture& f) { f.Put32(f.SectionHeader() + 16, 0xB3); }},
      {"section raw size past the end",
       [](PeFixture& f) {
         f.Put32(f.SectionHeader() + 16, 0xFFFFFFFFu);
         f.Put32(f.SectionHeader() + 20, 0x3F0);
       }},
      {"section at the top of the address space",
       [](PeFixture& f) {
         f.Put32(f.SectionHeader() + 8, 0xFFFFFFFFu);
         f.Put32(f.SectionHeader() + 12, 0xFFFFF000u);
       }},
      {"no version type", [](PeFixture& f) { f.Put32(Fixture::kTypeDirectory + 16, 3); }},
      {"version type is a leaf", [](PeFixture& f) { f.Put32(Fixture::kTypeDirectory + 20, 0x48); }},
      {"huge entry counts",
       [](PeFixture& f) {
         f.Put16(Fixture::kTypeDirectory + 12, 0xFFFF);
         f.Put16(Fixture::kTypeDirectory + 14, 0xFFFF);
       }},
      {"empty name level", [](PeFixture& f) { f.Put16(Fixture::kNameDirectory + 14, 0); }},
      {"name level points back at the root", [](PeFixture& f) { f.Put32(Fixture::kNameDirectory + 20, 0x80000000u); }},
      {"language level points at itself", [](PeFixture& f) { f.Put32(Fixture::kLanguageDirectory + 20, 0x80000030u); }},
      {"sub-directory offset past the section",
       [](PeFixture& f) { f.Put32(Fixture::kTypeDirectory + 20, 0xFFFFFFFFu); }},
      {"data entry past the section", [](PeFixture& f) { f.Put32(Fixture::kLanguageDirectory + 20, 0x7FFFFFF8u); }},
      {"data RVA outside the image", [](PeFixture& f) { f.Put32(Fixture::kDataEntry, 0xFFFFFFF0u); }},
      {"data RVA taken as relative", [](PeFixture& f) { f.Put32(Fixture::kDataEntry, 0x58); }},
      {"data too small", [](PeFixture& f) { f.Put32(Fixture::kDataEntry + 4, 0x30); }},
      {"block length too small", [](PeFixture& f) { f.Put16(Fixture::kVersionInfo, 0x20); }},
      {"no fixed info", [](PeFixture& f) { f.Put16(Fixture::kVersionInfo + 2, 0); }},
      {"wrong key", [](PeFixture& f) { f.Put16(Fixture::kVersionInfo + 6, 'X'); }},
      {"wrong signature", [](PeFixture& f) { f.Put32(Fixture::kFixedInfo, 0xFEEF04BC); }},
  };
  for (const auto& c : cases) {
    PeFixture image;
    c.damage(image);
    EXPECT_EQ(ReadPeFileVersion(image.bytes), L"") << c.what;
  }
}

TEST(PeVersion, RandomDamageGivesAVersionOrEmpty) {
  // Under the sanitizers this is where a read past a structure would show.
  std::mt19937 random(20240601);
  const std::wregex version(L"(\\d{1,5}\\.){3}\\d{1,5}");
  for (int round = 0; round < 3000; ++round) {
    PeFixture image(round % 2 == 0);
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      image.bytes[random() % image.bytes.size()] = static_cast<std::uint8_t>(random());
    }
    const std::wstring text = ReadPeFileVersion(image.bytes);
    EXPECT_TRUE(text.empty() || std::regex_match(text, version)) << round;
  }
}

TEST(PeVersion, WorksThroughAnyByteReaderAndTakesARefusalAsEmpty) {
  // The reader may ask for anything; it must take a refusal as the answer.
  const PeFixture image;
  int asked = 0;
  const auto version = ReadPeFileVersion([&](std::uint64_t offset, std::size_t count, std::uint8_t* out) {
    ++asked;
    if (offset > image.bytes.size() || count > image.bytes.size() - offset) return false;
    std::copy_n(image.bytes.data() + offset, count, out);
    return true;
  });
  EXPECT_EQ(version, L"1.2.3.4");
  EXPECT_GT(asked, 0);
  EXPECT_EQ(ReadPeFileVersion([](std::uint64_t, std::size_t, std::uint8_t*) { return false; }), L"");
}

TEST(PeVersion, NonPeFilesGiveEmpty) {
  const std::string texts[] = {"", "MZ", "hello world\r\n", std::string(4096, '\0'),
                               "MZ" + std::string(0x3A, ' ') + "\x04"};
  for (const auto& text : texts) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(ReadPeFileVersion(bytes), L"") << text.size();
  }
}

TEST(PeVersion, WindowsBuildOfKorvoCarriesTheProjectVersion) {
  // KORVO_WINDOWS_PROGRAM, or the mingw build beside this source tree when it has been built.
  const char* chosen = std::getenv("KORVO_WINDOWS_PROGRAM");
  const auto program = chosen != nullptr
                           ? std::filesystem::path(chosen)
                           : std::filesystem::path(__FILE__).parent_path() / "../../build/mingw-x64/korvo.exe";
  std::error_code error;
  if (!std::filesystem::is_regular_file(program, error)) GTEST_SKIP() << "no Windows build at " << program;
  std::ifstream in(program, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(ReadPeFileVersion(bytes), L"" KORVO_VERSION_TEXT);
}

}  // namespace
}  // namespace korvo::testing
