#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host.h"
#include "layer.h"
#include "registry_sandbox.h"
#include "platform/shared/unicode.h"

namespace korvo::testing {
namespace {

class RegistryContract : public ::testing::Test {
 protected:
  RegistryContract() : layer(CreateLayer()), shell(layer->CreateShell()) {}
  void SetUp() override {
    if (InMemory()) GTEST_SKIP() << "the double keeps values by their whole name, without keys, types or number checks";
  }

  std::wstring Name(const std::wstring& relative) const { return sandbox.Base() + relative; }
  bool Fails(void (*call)(Shell&, const std::wstring&), const std::wstring& name) {
    try {
      call(*shell, name);
      return false;
    } catch (const Error&) {
      return true;
    }
  }
  bool ReadFails(const std::wstring& name) {
    return Fails([](Shell& s, const std::wstring& n) { s.RegRead(n); }, name);
  }
  bool DeleteFails(const std::wstring& name) {
    return Fails([](Shell& s, const std::wstring& n) { s.RegDelete(n); }, name);
  }

  RegistrySandbox sandbox;
  std::unique_ptr<Platform> layer;
  std::unique_ptr<Shell> shell;
};

TEST_F(RegistryContract, EachTypeReadsBackAsItsText) {
  struct Case {
    const wchar_t* value;
    RegValue written;
    const wchar_t* type;
    const wchar_t* read;
  };
  const Case cases[] = {
      {L"Text", std::wstring(L"Hello, world"), L"REG_SZ", L"Hello, world"},
      {L"Empty", std::wstring(), L"REG_SZ", L""},
      {L"Cyrillic", std::wstring(L"Привет \u20AC"), L"REG_SZ", L"Привет \u20AC"},
      {L"Expand", std::wstring(L"%WINDIR%\\x"), L"REG_EXPAND_SZ", L"%WINDIR%\\x"},
      {L"Count", std::int32_t{5}, L"REG_DWORD", L"5"},
      {L"Negative", std::int32_t{-1}, L"REG_DWORD", L"-1"},
      {L"Smallest", std::int32_t{INT32_MIN}, L"REG_DWORD", L"-2147483648"},
      {L"NumberText", std::wstring(L"12"), L"REG_DWORD", L"12"},
      {L"Large", std::int64_t{1} << 40, L"REG_QWORD", L"1099511627776"},
      {L"LargeNegative", std::int64_t{INT64_MIN}, L"REG_QWORD", L"-9223372036854775808"},
      {L"TextOfNumber", std::int32_t{7}, L"REG_SZ", L"7"},
  };
  for (const auto& c : cases) {
    ASSERT_NO_THROW(shell->RegWrite(Name(c.value), c.written, c.type)) << ToUtf8(c.value);
    EXPECT_EQ(shell->RegRead(Name(c.value)), c.read) << ToUtf8(c.value);
  }
}

TEST_F(RegistryContract, BinaryHasNoTextFormAndAnOverwriteChangesTheType) {
  shell->RegWrite(Name(L"V"), std::int32_t{1}, L"REG_BINARY");
  EXPECT_TRUE(ReadFails(Name(L"V")));
  shell->RegWrite(Name(L"V"), std::wstring(L"now text"), L"REG_SZ");
  EXPECT_EQ(shell->RegRead(Name(L"V")), L"now text");
  shell->RegWrite(Name(L"V"), std::int32_t{3}, L"REG_DWORD");
  EXPECT_EQ(shell->RegRead(Name(L"V")), L"3");
}

TEST_F(RegistryContract, UnsupportedTypesAndBadNumbersWriteNothing) {
  const wchar_t* types[] = {L"B", L"", L"REG_MULTI_SZ", L"REG_NONE", L"STRING"};
  for (const auto* type : types) {
    EXPECT_THROW(shell->RegWrite(Name(L"Sub\\V"), std::wstring(L"x"), type), Error) << ToUtf8(type);
  }
  EXPECT_THROW(shell->RegWrite(Name(L"Sub\\V"), std::wstring(L"abc"), L"REG_DWORD"), Error);
  EXPECT_TRUE(ReadFails(Name(L"Sub\\V")));
  EXPECT_TRUE(DeleteFails(Name(L"Sub\\")));  // not even the key was created
}

TEST_F(RegistryContract, TrailingSeparatorNamesTheKeyAndItsDefaultValue) {
  shell->RegWrite(Name(L"App\\"), std::wstring(L"default text"), L"REG_SZ");
  EXPECT_EQ(shell->RegRead(Name(L"App\\")), L"default text");
  // A key created on the way to a value has no default.
  shell->RegWrite(Name(L"App\\Deep\\Deeper\\V"), std::wstring(L"v"), L"REG_SZ");
  EXPECT_TRUE(ReadFails(Name(L"App\\Deep\\")));
  // An empty key can be made and removed.
  shell->RegWrite(Name(L"Empty\\"), std::wstring(), L"REG_SZ");
  EXPECT_EQ(shell->RegRead(Name(L"Empty\\")), L"");
  shell->RegDelete(Name(L"Empty\\"));
  EXPECT_TRUE(ReadFails(Name(L"Empty\\")));
}

TEST_F(RegistryContract, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  shell->RegWrite(Name(L"Demo\\Count"), std::int32_t{1}, L"REG_DWORD");
  shell->RegWrite(Name(L"DEMO\\count"), std::int32_t{2}, L"REG_DWORD");
  EXPECT_EQ(shell->RegRead(Name(L"demo\\COUNT")), L"2");
  EXPECT_EQ(shell->RegRead(L"hkey_current_user" + Name(L"Demo\\Count").substr(4)), L"2");
  shell->RegWrite(Name(L"Кириллица\\Имя"), std::wstring(L"x"), L"REG_SZ");
  EXPECT_EQ(shell->RegRead(Name(L"КИРИЛЛИЦА\\имя")), L"x");
  shell->RegDelete(Name(L"demo\\COUNT"));
  EXPECT_TRUE(ReadFails(Name(L"Demo\\Count")));
}

TEST_F(RegistryContract, DeletingAValueLeavesItsKey) {
  shell->RegWrite(Name(L"K\\A"), std::wstring(L"a"), L"REG_SZ");
  shell->RegWrite(Name(L"K\\B"), std::wstring(L"b"), L"REG_SZ");
  shell->RegDelete(Name(L"K\\A"));
  EXPECT_TRUE(ReadFails(Name(L"K\\A")));
  EXPECT_EQ(shell->RegRead(Name(L"K\\B")), L"b");
  EXPECT_TRUE(DeleteFails(Name(L"K\\A")));
}

TEST_F(RegistryContract, AKeyWithSubkeysIsNotDeletedLeafFirstWorks) {
  shell->RegWrite(Name(L"Tree\\V"), std::wstring(L"top"), L"REG_SZ");
  shell->RegWrite(Name(L"Tree\\Leaf\\V"), std::wstring(L"leaf"), L"REG_SZ");
  EXPECT_TRUE(DeleteFails(Name(L"Tree\\")));
  EXPECT_EQ(shell->RegRead(Name(L"Tree\\V")), L"top");
  EXPECT_EQ(shell->RegRead(Name(L"Tree\\Leaf\\V")), L"leaf");

  shell->RegDelete(Name(L"tree\\leaf\\"));
  EXPECT_TRUE(ReadFails(Name(L"Tree\\Leaf\\V")));
  shell->RegDelete(Name(L"Tree\\"));
  EXPECT_TRUE(ReadFails(Name(L"Tree\\V")));
  EXPECT_TRUE(DeleteFails(Name(L"Tree\\")));
}

TEST_F(RegistryContract, SiblingWithACommonPrefixIsNotASubkey) {
  shell->RegWrite(Name(L"Ab\\"), std::wstring(L"1"), L"REG_SZ");
  shell->RegWrite(Name(L"Ab Cd\\"), std::wstring(L"2"), L"REG_SZ");
  shell->RegWrite(Name(L"Abc\\"), std::wstring(L"3"), L"REG_SZ");
  shell->RegDelete(Name(L"Ab\\"));
  EXPECT_EQ(shell->RegRead(Name(L"Ab Cd\\")), L"2");
  EXPECT_EQ(shell->RegRead(Name(L"Abc\\")), L"3");
}

TEST_F(RegistryContract, MissingValuesKeysAndBadNamesFail) {
  shell->RegWrite(Name(L"Present"), std::wstring(L"x"), L"REG_SZ");
  EXPECT_TRUE(ReadFails(Name(L"Absent")));
  EXPECT_TRUE(ReadFails(Name(L"NoKey\\Absent")));
  EXPECT_TRUE(DeleteFails(Name(L"NoKey\\Absent")));
  EXPECT_TRUE(DeleteFails(Name(L"NoKey\\")));
  const std::wstring bad[] = {L"HKXX\\Software\\V", L"NoSeparator", L"HKCUX\\Software\\V", L""};
  for (const auto& name : bad) {
    EXPECT_TRUE(ReadFails(name)) << ToUtf8(name);
    EXPECT_TRUE(DeleteFails(name)) << ToUtf8(name);
    EXPECT_THROW(shell->RegWrite(name, std::wstring(L"x"), L"REG_SZ"), Error) << ToUtf8(name);
  }
  EXPECT_TRUE(DeleteFails(L"HKCU\\"));
  EXPECT_EQ(shell->RegRead(Name(L"Present")), L"x");
}

}  // namespace
}  // namespace korvo::testing
