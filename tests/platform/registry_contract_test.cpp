#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fails_with.h"
#include "layer.h"
#include "registry_sandbox.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

class RegistryContract : public ::testing::Test {
 protected:
  RegistryContract() : layer(CreateLayer()), registry(layer->CreateRegistry()) {}

  std::wstring Name(const std::wstring& relative) const { return sandbox.Base() + relative; }
  /// Why a read fails; nothing when it does not.
  std::optional<Reason> ReadFailure(const std::wstring& name) {
    return FailureOf([&] { registry->Read(name); });
  }
  /// Why a delete fails; nothing when it does not.
  std::optional<Reason> DeleteFailure(const std::wstring& name) {
    return FailureOf([&] { registry->Delete(name); });
  }

  RegistrySandbox sandbox;
  std::unique_ptr<Platform> layer;
  std::unique_ptr<Registry> registry;
};

TEST_F(RegistryContract, EachTypeReadsBackAsItsText) {
  struct Case {
    const wchar_t* value;
    RegValue written;
    RegistryType type;
    const wchar_t* read;
  };
  const Case cases[] = {
      {L"Text", std::wstring(L"Hello, world"), RegistryType::kString, L"Hello, world"},
      {L"Empty", std::wstring(), RegistryType::kString, L""},
      {L"Cyrillic", std::wstring(L"Привет \u20AC"), RegistryType::kString, L"Привет \u20AC"},
      {L"Expand", std::wstring(L"%WINDIR%\\x"), RegistryType::kExpandString, L"%WINDIR%\\x"},
      {L"Count", std::int32_t{5}, RegistryType::kDword, L"5"},
      {L"Negative", std::int32_t{-1}, RegistryType::kDword, L"-1"},
      {L"Smallest", std::int32_t{INT32_MIN}, RegistryType::kDword, L"-2147483648"},
      {L"NumberText", std::wstring(L"12"), RegistryType::kDword, L"12"},
      {L"Large", std::int64_t{1} << 40, RegistryType::kQword, L"1099511627776"},
      {L"LargeNegative", std::int64_t{INT64_MIN}, RegistryType::kQword, L"-9223372036854775808"},
      {L"TextOfNumber", std::int32_t{7}, RegistryType::kString, L"7"},
  };
  for (const auto& c : cases) {
    ASSERT_NO_THROW(registry->Write(Name(c.value), c.written, c.type)) << ToUtf8(c.value);
    EXPECT_EQ(registry->Read(Name(c.value)), c.read) << ToUtf8(c.value);
  }
}

TEST_F(RegistryContract, BinaryHasNoTextFormAndAnOverwriteChangesTheType) {
  registry->Write(Name(L"V"), std::int32_t{1}, RegistryType::kBinary);
  EXPECT_EQ(ReadFailure(Name(L"V")), Reason::kTypeMismatch);
  registry->Write(Name(L"V"), std::wstring(L"now text"), RegistryType::kString);
  EXPECT_EQ(registry->Read(Name(L"V")), L"now text");
  registry->Write(Name(L"V"), std::int32_t{3}, RegistryType::kDword);
  EXPECT_EQ(registry->Read(Name(L"V")), L"3");
}

TEST_F(RegistryContract, BadNumbersWriteNothing) {
  EXPECT_TRUE(FailsWith([&] { registry->Write(Name(L"Sub\\V"), std::wstring(L"abc"), RegistryType::kDword); },
                        Reason::kTypeMismatch));
  EXPECT_EQ(ReadFailure(Name(L"Sub\\V")), Reason::kFileNotFound);
  EXPECT_EQ(DeleteFailure(Name(L"Sub\\")), Reason::kFileNotFound);  // not even the key was created
}

TEST_F(RegistryContract, TrailingSeparatorNamesTheKeyAndItsDefaultValue) {
  registry->Write(Name(L"App\\"), std::wstring(L"default text"), RegistryType::kString);
  EXPECT_EQ(registry->Read(Name(L"App\\")), L"default text");
  // A key created on the way to a value has no default.
  registry->Write(Name(L"App\\Deep\\Deeper\\V"), std::wstring(L"v"), RegistryType::kString);
  EXPECT_EQ(ReadFailure(Name(L"App\\Deep\\")), Reason::kFileNotFound);
  // An empty key can be made and removed.
  registry->Write(Name(L"Empty\\"), std::wstring(), RegistryType::kString);
  EXPECT_EQ(registry->Read(Name(L"Empty\\")), L"");
  registry->Delete(Name(L"Empty\\"));
  EXPECT_EQ(ReadFailure(Name(L"Empty\\")), Reason::kFileNotFound);
}

TEST_F(RegistryContract, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  registry->Write(Name(L"Demo\\Count"), std::int32_t{1}, RegistryType::kDword);
  registry->Write(Name(L"DEMO\\count"), std::int32_t{2}, RegistryType::kDword);
  EXPECT_EQ(registry->Read(Name(L"demo\\COUNT")), L"2");
  EXPECT_EQ(registry->Read(L"hkey_current_user" + Name(L"Demo\\Count").substr(4)), L"2");
  registry->Write(Name(L"Кириллица\\Имя"), std::wstring(L"x"), RegistryType::kString);
  EXPECT_EQ(registry->Read(Name(L"КИРИЛЛИЦА\\имя")), L"x");
  registry->Delete(Name(L"demo\\COUNT"));
  EXPECT_EQ(ReadFailure(Name(L"Demo\\Count")), Reason::kFileNotFound);
}

TEST_F(RegistryContract, DeletingAValueLeavesItsKey) {
  registry->Write(Name(L"K\\A"), std::wstring(L"a"), RegistryType::kString);
  registry->Write(Name(L"K\\B"), std::wstring(L"b"), RegistryType::kString);
  registry->Delete(Name(L"K\\A"));
  EXPECT_EQ(ReadFailure(Name(L"K\\A")), Reason::kFileNotFound);
  EXPECT_EQ(registry->Read(Name(L"K\\B")), L"b");
  EXPECT_EQ(DeleteFailure(Name(L"K\\A")), Reason::kFileNotFound);
}

TEST_F(RegistryContract, AKeyWithSubkeysIsNotDeletedLeafFirstWorks) {
  registry->Write(Name(L"Tree\\V"), std::wstring(L"top"), RegistryType::kString);
  registry->Write(Name(L"Tree\\Leaf\\V"), std::wstring(L"leaf"), RegistryType::kString);
  EXPECT_EQ(DeleteFailure(Name(L"Tree\\")), Reason::kAccessDenied);
  EXPECT_EQ(registry->Read(Name(L"Tree\\V")), L"top");
  EXPECT_EQ(registry->Read(Name(L"Tree\\Leaf\\V")), L"leaf");

  registry->Delete(Name(L"tree\\leaf\\"));
  EXPECT_EQ(ReadFailure(Name(L"Tree\\Leaf\\V")), Reason::kFileNotFound);
  registry->Delete(Name(L"Tree\\"));
  EXPECT_EQ(ReadFailure(Name(L"Tree\\V")), Reason::kFileNotFound);
  EXPECT_EQ(DeleteFailure(Name(L"Tree\\")), Reason::kFileNotFound);
}

TEST_F(RegistryContract, SiblingWithACommonPrefixIsNotASubkey) {
  registry->Write(Name(L"Ab\\"), std::wstring(L"1"), RegistryType::kString);
  registry->Write(Name(L"Ab Cd\\"), std::wstring(L"2"), RegistryType::kString);
  registry->Write(Name(L"Abc\\"), std::wstring(L"3"), RegistryType::kString);
  registry->Delete(Name(L"Ab\\"));
  EXPECT_EQ(registry->Read(Name(L"Ab Cd\\")), L"2");
  EXPECT_EQ(registry->Read(Name(L"Abc\\")), L"3");
}

TEST_F(RegistryContract, MissingValuesKeysAndBadNamesFail) {
  registry->Write(Name(L"Present"), std::wstring(L"x"), RegistryType::kString);
  EXPECT_EQ(ReadFailure(Name(L"Absent")), Reason::kFileNotFound);
  EXPECT_EQ(ReadFailure(Name(L"NoKey\\Absent")), Reason::kFileNotFound);
  EXPECT_EQ(DeleteFailure(Name(L"NoKey\\Absent")), Reason::kFileNotFound);
  EXPECT_EQ(DeleteFailure(Name(L"NoKey\\")), Reason::kFileNotFound);
  const std::wstring bad[] = {L"HKXX\\Software\\V", L"NoSeparator", L"HKCUX\\Software\\V", L""};
  for (const auto& name : bad) {
    EXPECT_EQ(ReadFailure(name), Reason::kInvalidRoot) << ToUtf8(name);
    EXPECT_EQ(DeleteFailure(name), Reason::kInvalidRoot) << ToUtf8(name);
    EXPECT_TRUE(
        FailsWith([&] { registry->Write(name, std::wstring(L"x"), RegistryType::kString); }, Reason::kInvalidRoot))
        << ToUtf8(name);
  }
  EXPECT_EQ(DeleteFailure(L"HKCU\\"), Reason::kAccessDenied);
  EXPECT_EQ(registry->Read(Name(L"Present")), L"x");
}

// A root is refused before the store is asked, the same on every layer.
TEST_F(RegistryContract, ARootIsNeverDeleted) {
  for (const wchar_t* root : {L"HKCU\\", L"HKEY_LOCAL_MACHINE\\", L"HKU\\", L"HKCR64\\"}) {
    try {
      registry->Delete(root);
      ADD_FAILURE() << ToUtf8(root);
    } catch (const Error& failure) {
      EXPECT_EQ(failure.Reason(), Reason::kAccessDenied) << ToUtf8(root);
    }
  }
}

}  // namespace
}  // namespace korvo::testing
