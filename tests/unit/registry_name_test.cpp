#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/error.h"
#include "platform/shared/registry_name.h"
#include "platform/shared/registry_value.h"
#include "text/unicode.h"

namespace korvo {
namespace {

TEST(RegistryName, RootsViewsKeysAndValues) {
  struct Case {
    std::wstring name;
    RegistryRoot root;
    RegistryView view;
    const wchar_t* keyPath;
    std::wstring valueName;
    bool namesKey;
  };
  // Windows takes value names up to 16,383 characters.
  const std::wstring longestValueName(16383, L'v');
  using R = RegistryRoot;
  using V = RegistryView;
  const Case cases[] = {
      {L"HKCU\\Software\\Demo\\Count", R::kCurrentUser, V::kDefault, L"Software\\Demo", L"Count", false},
      {L"HKEY_CURRENT_USER\\Software\\Demo\\", R::kCurrentUser, V::kDefault, L"Software\\Demo", L"", true},
      {L"hkey_local_machine\\Software\\V", R::kLocalMachine, V::kDefault, L"Software", L"V", false},
      {L"hklm\\Software\\V", R::kLocalMachine, V::kDefault, L"Software", L"V", false},
      {L"HKLM32\\Software\\V", R::kLocalMachine, V::k32, L"Software", L"V", false},
      {L"HKlm64\\Software\\V", R::kLocalMachine, V::k64, L"Software", L"V", false},
      {L"HKCU32\\a\\", R::kCurrentUser, V::k32, L"a", L"", true},
      {L"HKCU64\\a\\b", R::kCurrentUser, V::k64, L"a", L"b", false},
      {L"HKCR\\.txt\\", R::kClassesRoot, V::kDefault, L".txt", L"", true},
      {L"HKEY_CLASSES_ROOT\\.txt\\", R::kClassesRoot, V::kDefault, L".txt", L"", true},
      {L"HKCR32\\x\\y", R::kClassesRoot, V::k32, L"x", L"y", false},
      {L"HKCR64\\x\\y", R::kClassesRoot, V::k64, L"x", L"y", false},
      {L"HKEY_USERS\\.DEFAULT\\V", R::kUsers, V::kDefault, L".DEFAULT", L"V", false},
      {L"HKU\\.DEFAULT\\V", R::kUsers, V::kDefault, L".DEFAULT", L"V", false},
      {L"HKEY_CURRENT_CONFIG\\System\\V", R::kCurrentConfig, V::kDefault, L"System", L"V", false},
      {L"HKCC\\System\\V", R::kCurrentConfig, V::kDefault, L"System", L"V", false},
      // A value right under the root, and the root's own default value.
      {L"HKCU\\V", R::kCurrentUser, V::kDefault, L"", L"V", false},
      {L"HKCU\\", R::kCurrentUser, V::kDefault, L"", L"", true},
      // Blanks and other characters belong to the names.
      {L"HKCU\\My Key\\Value name;x", R::kCurrentUser, V::kDefault, L"My Key", L"Value name;x", false},
      {L"HKCU\\a/b\\c", R::kCurrentUser, V::kDefault, L"a/b", L"c", false},
      {L"HKCU\\a\\" + longestValueName, R::kCurrentUser, V::kDefault, L"a", longestValueName, false},
  };
  for (const auto& c : cases) {
    const std::string shown = ToUtf8(c.name.substr(0, 40));
    RegistryName parsed;
    ASSERT_NO_THROW(parsed = ParseRegistryName(c.name, L"RegWrite")) << shown;
    EXPECT_EQ(parsed.root, c.root) << shown;
    EXPECT_EQ(parsed.view, c.view) << shown;
    EXPECT_EQ(parsed.keyPath, c.keyPath) << shown;
    EXPECT_EQ(parsed.valueName, c.valueName) << shown;
    EXPECT_EQ(parsed.namesKey, c.namesKey) << shown;
  }
}

TEST(RegistryName, BadNamesFailWithTheOperationAndTheName) {
  const std::wstring longComponent(256, L'k');
  const std::wstring names[] = {
      L"",
      L"HKCU",
      L"Software\\Demo",
      L"\\Software\\Demo",
      L"HKCUX\\Software",  // no prefix matching
      L"HKCU \\Software",
      L"HKLM128\\Software",
      L"HKEY_CURRENT\\Software",
      L"HKCU\\a\\\\b",
      L"HKCU\\\\a",
      L"HKCU\\a\\\\",
      L"HKCU\\" + longComponent + L"\\v",
      L"HKCU\\a\\" + std::wstring(16384, L'v'),  // one past the longest value name
  };
  for (const auto& name : names) {
    try {
      ParseRegistryName(name, L"RegDelete");
      ADD_FAILURE() << "accepted: " << ToUtf8(name.substr(0, 40));
    } catch (const Error& failure) {
      EXPECT_EQ(failure.Operation(), L"RegDelete");
      EXPECT_EQ(failure.Subject(), name);
    }
  }
  // The longest key component and value name Windows allows are fine.
  EXPECT_NO_THROW(ParseRegistryName(L"HKCU\\" + std::wstring(255, L'k') + L"\\v", L"RegWrite"));
  EXPECT_NO_THROW(ParseRegistryName(L"HKCU\\a\\" + std::wstring(16383, L'v'), L"RegWrite"));
}

TEST(RegistryName, FoldingMatchesNamesAcrossCaseInEveryCommonScript) {
  const std::pair<const wchar_t*, const wchar_t*> same[] = {
      {L"Software\\Demo", L"SOFTWARE\\demo"},
      {L"Привет ёж", L"ПРИВЕТ ЁЖ"},
      {L"Ääöüÿ", L"ÄÄÖÜŸ"},
      {L"σς", L"ΣΣ"},
      {L"łódź", L"ŁÓDŹ"},
      {L"Ґанок", L"ґАНОК"},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(FoldRegistryName(a), FoldRegistryName(b)) << ToUtf8(a);
  EXPECT_NE(FoldRegistryName(L"a"), FoldRegistryName(L"b"));
  EXPECT_NE(FoldRegistryName(L"e"), FoldRegistryName(L"é"));
  EXPECT_EQ(FoldRegistryName(L"ß×÷"), L"ß×÷");
  // Each folded range's first and last letters and the code points beside them fold to
  // their upper case in Unicode, or stay.
  // clang-format off
  const std::pair<wchar_t, wchar_t> ends[] = {
      {0x60, 0x60}, {0x61, 0x41}, {0x7A, 0x5A}, {0x7B, 0x7B},
      {0xD7, 0xD7}, {0xDF, 0xDF}, {0xE0, 0xC0}, {0xF7, 0xF7}, {0xFE, 0xDE}, {0xFF, 0x178},
      {0x100, 0x100}, {0x12F, 0x12E}, {0x130, 0x130}, {0x132, 0x132}, {0x137, 0x136}, {0x138, 0x138},
      {0x139, 0x139}, {0x148, 0x147}, {0x149, 0x149}, {0x14A, 0x14A}, {0x177, 0x176}, {0x178, 0x178},
      {0x179, 0x179}, {0x17E, 0x17D},
      {0x3B0, 0x3B0}, {0x3B1, 0x391}, {0x3C2, 0x3A3}, {0x3CB, 0x3AB},
      {0x42F, 0x42F}, {0x430, 0x410}, {0x44F, 0x42F}, {0x450, 0x400}, {0x45F, 0x40F}, {0x460, 0x460},
      {0x481, 0x480}, {0x482, 0x482}, {0x489, 0x489}, {0x48A, 0x48A}, {0x4BF, 0x4BE}, {0x4C0, 0x4C0},
      {0x4C1, 0x4C1}, {0x4CE, 0x4CD}, {0x4D0, 0x4D0}, {0x52F, 0x52E}, {0x530, 0x530},
  };
  // clang-format on
  for (const auto& [letter, folded] : ends) {
    EXPECT_EQ(FoldRegistryName(std::wstring(1, letter)), std::wstring(1, folded))
        << std::hex << static_cast<int>(letter);
  }
}

TEST(RegistryNumber, DecimalTextsRoundHalvesToEvenAndStayIn32Bits) {
  struct Case {
    const wchar_t* text;
    std::optional<std::int32_t> number;
  };
  const Case cases[] = {
      {L"5", 5},
      {L" 5 ", 5},
      {L"\t7\t", 7},
      {L"+5", 5},
      {L"-5", -5},
      {L"-0", 0},
      {L"007", 7},
      {L"0000000000000000000000000000001", 1},
      {L"2.5", 2},
      {L"3.5", 4},
      {L"-2.5", -2},
      {L"-3.5", -4},
      {L"2.51", 3},
      {L"2.500000", 2},
      {L"2.5000001", 3},
      {L"2.4999999", 2},
      {L"0.5", 0},
      {L"1.5", 2},
      {L".5", 0},
      {L".51", 1},
      {L"5.", 5},
      {L"2147483647", 2147483647},
      {L"2147483647.4", 2147483647},
      {L"-2147483648", INT32_MIN},
      {L"-2147483648.5", INT32_MIN},
      {L"2147483646.5", 2147483646},
      {L"2147483647.5", std::nullopt},
      {L"-2147483648.6", std::nullopt},
      {L"2147483648", std::nullopt},
      {L"-2147483649", std::nullopt},
      {L"99999999999999999999999999", std::nullopt},
      {L"99999999999999999999999999x", std::nullopt},
      {L"", std::nullopt},
      {L" ", std::nullopt},
      {L"+", std::nullopt},
      {L"-", std::nullopt},
      {L".", std::nullopt},
      {L"abc", std::nullopt},
      {L"5abc", std::nullopt},
      {L"5 5", std::nullopt},
      {L"--5", std::nullopt},
      {L"+-5", std::nullopt},
      {L"- 5", std::nullopt},
      {L"1e3", std::nullopt},
      {L"0x10", std::nullopt},
      {L"&H10", std::nullopt},
      {L"1,5", std::nullopt},
      {L"1.2.3", std::nullopt},
      {L"1.5x", std::nullopt},
      {L"\x0665", std::nullopt},  // Arabic-Indic five
      {L"\xFF15", std::nullopt},  // full-width five
  };
  for (const auto& c : cases) EXPECT_EQ(ToInt32(c.text), c.number) << '"' << ToUtf8(c.text) << '"';
}

TEST(RegistryNumber, SixtyFourBitTextsUseTheFullRange) {
  struct Case {
    const wchar_t* text;
    std::optional<std::int64_t> number;
  };
  const Case cases[] = {
      {L"9223372036854775807", INT64_MAX},
      {L"-9223372036854775808", INT64_MIN},
      {L"9223372036854775806.5", INT64_MAX - 1},
      {L"-9223372036854775807.5", INT64_MIN},
      {L"4294967296", 4294967296LL},
      {L"9223372036854775807.5", std::nullopt},
      {L"9223372036854775808", std::nullopt},
      {L"-9223372036854775809", std::nullopt},
      {L"18446744073709551616", std::nullopt},
      {L"x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInt64(c.text), c.number) << ToUtf8(c.text);
}

TEST(RegistryWrite, ValuesTakeTheFormTheirTypeStores) {
  struct Good {
    RegValue value;
    RegistryType type;
    const wchar_t* text;
    std::int64_t number;
  };
  const Good good[] = {
      {std::wstring(L"x"), RegistryType::kExpandString, L"x", 0},
      {std::int32_t{5}, RegistryType::kString, L"5", 0},
      {std::int64_t{-7}, RegistryType::kString, L"-7", 0},
      {std::wstring(L" 12 "), RegistryType::kDword, L"", 12},
      {std::int32_t{-1}, RegistryType::kBinary, L"", -1},
      {std::int64_t{1} << 40, RegistryType::kQword, L"", std::int64_t{1} << 40},
      // A 64-bit number fits a DWORD up to both ends of the 32-bit range.
      {std::int64_t{INT32_MIN}, RegistryType::kDword, L"", INT32_MIN},
      {std::int64_t{INT32_MAX}, RegistryType::kDword, L"", INT32_MAX},
  };
  for (const auto& g : good) {
    const std::string row =
        std::to_string(static_cast<int>(g.type)) + " " + ToUtf8(g.text) + " " + std::to_string(g.number);
    RegistryData data;
    ASSERT_NO_THROW(data = PrepareRegistryWrite(L"n", g.value, g.type)) << row;
    EXPECT_EQ(data.type, g.type) << row;
    EXPECT_EQ(data.text, g.text) << row;
    EXPECT_EQ(data.number, g.number) << row;
  }

  struct Bad {
    RegValue value;
    RegistryType type;
  };
  const Bad bad[] = {
      {std::wstring(L"abc"), RegistryType::kDword},
      {std::wstring(L"1e3"), RegistryType::kQword},
      {std::int64_t{2147483648LL}, RegistryType::kDword},
      {std::int64_t{-2147483649LL}, RegistryType::kBinary},
  };
  for (const auto& b : bad) {
    try {
      PrepareRegistryWrite(L"HKCU\\X\\V", b.value, b.type);
      ADD_FAILURE() << "accepted type " << static_cast<int>(b.type);
    } catch (const Error& failure) {
      EXPECT_EQ(failure.Operation(), L"RegWrite");
      EXPECT_EQ(failure.Subject(), L"HKCU\\X\\V");
      EXPECT_EQ(failure.Reason(), Reason::kTypeMismatch);
    }
  }
}

// Every layer's read ends here, so what a stored value reads as is stated once.
TEST(RegistryRead, StoredValuesReadAsText) {
  struct Case {
    RegistryType type;
    std::wstring text;
    std::int64_t number;
    std::optional<std::wstring> read;
  };
  const Case cases[] = {
      {RegistryType::kString, L"plain", 0, L"plain"},
      {RegistryType::kString, std::wstring(L"cut\0here", 8), 0, L"cut"},
      {RegistryType::kExpandString, std::wstring(L"%A%\0", 4), 0, L"%A%"},
      {RegistryType::kString, std::wstring(L"\0", 1), 0, L""},
      {RegistryType::kDword, L"", 0xFFFFFFFF, L"-1"},
      {RegistryType::kDword, L"", 2147483647, L"2147483647"},
      {RegistryType::kDword, L"", -2147483648LL, L"-2147483648"},
      {RegistryType::kQword, L"", -2, L"-2"},
      {RegistryType::kQword, L"", 4294967296LL, L"4294967296"},
      {RegistryType::kBinary, L"", 7, std::nullopt},
  };
  for (const auto& c : cases) {
    RegistryData stored;
    stored.type = c.type;
    stored.text = c.text;
    stored.number = c.number;
    EXPECT_EQ(RegistryValueText(stored), c.read) << c.number << " " << static_cast<int>(c.type);
  }
}

}  // namespace
}  // namespace korvo
