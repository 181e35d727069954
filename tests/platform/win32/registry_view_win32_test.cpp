// Windows only: which registry view korvo writes, and the exact bytes it stores.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "layer.h"
#include "platform/win32/windows_api.h"
#include "registry_sandbox.h"

namespace korvo::testing {
namespace {

// Raw access that bypasses korvo, in an explicitly chosen view.
bool KeyExists(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::vector<BYTE> RawValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD& type) {
  std::vector<BYTE> data(64);
  auto size = static_cast<DWORD>(data.size());
  if (RegGetValueW(root, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size) != ERROR_SUCCESS) {
    return {};
  }
  data.resize(size);
  return data;
}

class MachineKey {
 public:
  MachineKey() {
    std::random_device random;
    name_ = L"KorvoTest" + std::to_wstring(random()) + std::to_wstring(random());
  }
  ~MachineKey() {
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      HKEY software = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | view, &software) == ERROR_SUCCESS) {
        RegDeleteTreeW(software, name_.c_str());
        RegDeleteKeyExW(software, name_.c_str(), view, 0);
        RegCloseKey(software);
      }
    }
  }
  const std::wstring& Name() const { return name_; }

 private:
  std::wstring name_;
};

TEST(RegistryView, MachineSoftwareGoesToThe32BitViewUnlessA64NameIsUsed) {
  MachineKey key;
  auto layer = CreateLayer();
  auto registry = layer->CreateRegistry();
  const std::wstring path = L"Software\\" + key.Name();
  registry->Write(L"HKLM\\" + path + L"\\V", std::wstring(L"thirty-two"), RegistryType::kString);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\" + key.Name(), KEY_WOW64_64KEY));
  EXPECT_EQ(registry->Read(L"HKLM32\\" + path + L"\\V"), L"thirty-two");
  EXPECT_THROW(registry->Read(L"HKLM64\\" + path + L"\\V"), Error);

  registry->Write(L"HKLM64\\" + path + L"\\V", std::wstring(L"sixty-four"), RegistryType::kString);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY));
  EXPECT_EQ(registry->Read(L"HKLM64\\" + path + L"\\V"), L"sixty-four");
  EXPECT_EQ(registry->Read(L"HKLM\\" + path + L"\\V"), L"thirty-two");
  registry->Delete(L"HKLM64\\" + path + L"\\V");
  registry->Delete(L"HKLM64\\" + path + L"\\");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY));
  EXPECT_EQ(registry->Read(L"HKLM\\" + path + L"\\V"), L"thirty-two");
}

TEST(RegistryView, ValuesHaveTheirWindowsTypesAndBytes) {
  RegistrySandbox sandbox;
  auto layer = CreateLayer();
  auto registry = layer->CreateRegistry();
  registry->Write(sandbox.Base() + L"Bin", std::int32_t{0x12345678}, RegistryType::kBinary);
  registry->Write(sandbox.Base() + L"Dw", std::int32_t{-1}, RegistryType::kDword);
  registry->Write(sandbox.Base() + L"Qw", std::int64_t{0x0102030405060708}, RegistryType::kQword);
  registry->Write(sandbox.Base() + L"Ex", std::wstring(L"%TEMP%"), RegistryType::kExpandString);
  registry->Write(sandbox.Base(), std::wstring(L"d"), RegistryType::kString);

  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {L"Bin", REG_BINARY, {0x78, 0x56, 0x34, 0x12}},
      {L"Dw", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
      {L"Qw", REG_QWORD, {8, 7, 6, 5, 4, 3, 2, 1}},
      {L"Ex", REG_EXPAND_SZ, {'%', 0, 'T', 0, 'E', 0, 'M', 0, 'P', 0, '%', 0, 0, 0}},
      {nullptr, REG_SZ, {'d', 0, 0, 0}},
  };
  for (const auto& c : cases) {
    DWORD type = REG_NONE;
    EXPECT_EQ(RawValue(HKEY_CURRENT_USER, sandbox.KeyPath(), c.name, type), c.bytes) << (c.name ? "named" : "default");
    EXPECT_EQ(type, c.type);
  }
}

}  // namespace
}  // namespace korvo::testing
