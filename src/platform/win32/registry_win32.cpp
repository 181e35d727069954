// Windows: the registry through advapi32, loaded on the first registry command.
#include "platform/win32/registry_win32.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/layer.h"
#include "platform/shared/registry_name.h"
#include "platform/shared/registry_value.h"
#include "platform/win32/error_win32.h"
#include "platform/win32/library_win32.h"
#include "platform/win32/windows_api.h"

namespace korvo {
namespace {

// advapi32's functions; a command that cannot load it fails with the operation and the name.
const Advapi32Functions& Api(const std::wstring& operation, const std::wstring& name) {
  const Advapi32Functions* api = Advapi32();
  if (api == nullptr) throw Error(operation, name, Reason::kLibraryNotAvailable);
  return *api;
}

// A key exists only once advapi32 is loaded.
struct KeyCloser {
  void operator()(HKEY key) const { Advapi32()->closeKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

HKEY RootKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kClassesRoot: return HKEY_CLASSES_ROOT;
    case RegistryRoot::kCurrentUser: return HKEY_CURRENT_USER;
    case RegistryRoot::kLocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::kUsers: return HKEY_USERS;
    case RegistryRoot::kCurrentConfig: return HKEY_CURRENT_CONFIG;
  }
  return HKEY_CURRENT_USER;
}

// The shipping build is 32-bit: every build reads and writes where it does,
// unless the name chose the 64-bit view explicitly.
REGSAM ViewFlag(RegistryView view) { return view == RegistryView::k64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

const wchar_t* ValueNameOf(const RegistryName& parsed) {
  return parsed.valueName.empty() ? nullptr : parsed.valueName.c_str();
}

UniqueKey OpenKey(const RegistryName& parsed, REGSAM access, const std::wstring& operation, const std::wstring& name) {
  HKEY key = nullptr;
  const LSTATUS status =
      Api(operation, name)
          .openKey(RootKey(parsed.root), parsed.keyPath.c_str(), 0, access | ViewFlag(parsed.view), &key);
  if (status != ERROR_SUCCESS) ThrowWin32Error(operation, name, static_cast<unsigned long>(status));
  return UniqueKey(key);
}

}  // namespace

std::optional<RegistryData> Win32Registry::Read(const std::wstring& name, const RegistryName& parsed) {
  const UniqueKey key = OpenKey(parsed, KEY_QUERY_VALUE, L"RegRead", name);
  std::vector<BYTE> data(256);
  DWORD type = REG_NONE;
  LSTATUS status = ERROR_MORE_DATA;
  // The value can grow between the size query and the read; ask again until it fits.
  while (status == ERROR_MORE_DATA) {
    auto size = static_cast<DWORD>(data.size());
    status = Api(L"RegRead", name).queryValue(key.get(), ValueNameOf(parsed), nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      data.resize(static_cast<std::size_t>(size) + 2);
    } else if (status == ERROR_SUCCESS) {
      data.resize(size);
    }
  }
  if (status != ERROR_SUCCESS) ThrowWin32Error(L"RegRead", name, static_cast<unsigned long>(status));
  RegistryData stored;
  stored.type = static_cast<RegistryType>(type);
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      stored.text.resize(data.size() / sizeof(wchar_t));
      std::memcpy(stored.text.data(), data.data(), stored.text.size() * sizeof(wchar_t));
      return stored;
    case REG_DWORD: {
      if (data.size() != 4) break;
      std::int32_t dword = 0;
      std::memcpy(&dword, data.data(), 4);
      stored.number = dword;
      return stored;
    }
    case REG_QWORD:
      if (data.size() != 8) break;
      std::memcpy(&stored.number, data.data(), 8);
      return stored;
    default: break;
  }
  return std::nullopt;
}

void Win32Registry::Write(const std::wstring& name, const RegistryName& parsed, const RegistryData& data) {
  HKEY raw = nullptr;
  LSTATUS status = Api(L"RegWrite", name)
                       .createKey(RootKey(parsed.root), parsed.keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE | ViewFlag(parsed.view), nullptr, &raw, nullptr);
  if (status != ERROR_SUCCESS) ThrowWin32Error(L"RegWrite", name, static_cast<unsigned long>(status));
  const UniqueKey key(raw);

  std::vector<BYTE> bytes;
  switch (data.type) {
    case RegistryType::kString:
    case RegistryType::kExpandString:
      bytes.resize((data.text.size() + 1) * sizeof(wchar_t));
      std::memcpy(bytes.data(), data.text.c_str(), bytes.size());
      break;
    case RegistryType::kDword:
    case RegistryType::kBinary: {
      // Binary values are the integer's four bytes, least significant first.
      const auto bits = static_cast<std::uint32_t>(data.number);
      bytes = {static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8), static_cast<BYTE>(bits >> 16),
               static_cast<BYTE>(bits >> 24)};
      break;
    }
    case RegistryType::kQword: {
      const auto bits = static_cast<std::uint64_t>(data.number);
      for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<BYTE>(bits >> shift));
      break;
    }
  }
  status = Api(L"RegWrite", name)
               .setValue(key.get(), ValueNameOf(parsed), 0, static_cast<DWORD>(data.type), bytes.data(),
                         static_cast<DWORD>(bytes.size()));
  if (status != ERROR_SUCCESS) ThrowWin32Error(L"RegWrite", name, static_cast<unsigned long>(status));
}

void Win32Registry::Delete(const std::wstring& name, const RegistryName& parsed) {
  if (!parsed.namesKey) {
    const UniqueKey key = OpenKey(parsed, KEY_SET_VALUE, L"RegDelete", name);
    const LSTATUS status = Api(L"RegDelete", name).deleteValue(key.get(), ValueNameOf(parsed));
    if (status != ERROR_SUCCESS) ThrowWin32Error(L"RegDelete", name, static_cast<unsigned long>(status));
    return;
  }
  // Refuses a key that has subkeys, as the shell's own delete did.
  const LSTATUS status =
      Api(L"RegDelete", name).deleteKey(RootKey(parsed.root), parsed.keyPath.c_str(), ViewFlag(parsed.view), 0);
  if (status != ERROR_SUCCESS) ThrowWin32Error(L"RegDelete", name, static_cast<unsigned long>(status));
}

std::unique_ptr<RegistryStore> CreateRegistryStore() { return std::make_unique<Win32Registry>(); }

}  // namespace korvo
