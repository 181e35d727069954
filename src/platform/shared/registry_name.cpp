#include "platform/shared/registry_name.h"

#include <array>

#include "platform/error.h"
#include "text/text.h"

namespace korvo {
namespace {

struct RootName {
  const wchar_t* name;
  RegistryRoot root;
  RegistryView view;
};

constexpr std::array<RootName, 16> kRoots = {{
    {L"HKEY_CURRENT_USER", RegistryRoot::kCurrentUser, RegistryView::kDefault},
    {L"HKCU", RegistryRoot::kCurrentUser, RegistryView::kDefault},
    {L"HKCU32", RegistryRoot::kCurrentUser, RegistryView::k32},
    {L"HKCU64", RegistryRoot::kCurrentUser, RegistryView::k64},
    {L"HKEY_LOCAL_MACHINE", RegistryRoot::kLocalMachine, RegistryView::kDefault},
    {L"HKLM", RegistryRoot::kLocalMachine, RegistryView::kDefault},
    {L"HKLM32", RegistryRoot::kLocalMachine, RegistryView::k32},
    {L"HKLM64", RegistryRoot::kLocalMachine, RegistryView::k64},
    {L"HKEY_CLASSES_ROOT", RegistryRoot::kClassesRoot, RegistryView::kDefault},
    {L"HKCR", RegistryRoot::kClassesRoot, RegistryView::kDefault},
    {L"HKCR32", RegistryRoot::kClassesRoot, RegistryView::k32},
    {L"HKCR64", RegistryRoot::kClassesRoot, RegistryView::k64},
    {L"HKEY_USERS", RegistryRoot::kUsers, RegistryView::kDefault},
    {L"HKU", RegistryRoot::kUsers, RegistryView::kDefault},
    {L"HKEY_CURRENT_CONFIG", RegistryRoot::kCurrentConfig, RegistryView::kDefault},
    {L"HKCC", RegistryRoot::kCurrentConfig, RegistryView::kDefault},
}};

// Windows refuses longer key components and value names.
constexpr std::size_t kMaxKeyComponent = 255;
constexpr std::size_t kMaxValueName = 16383;

wchar_t FoldChar(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 0x20) : c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F)) {
    return static_cast<wchar_t>(c - 0x20);
  }
  if (c == 0xFF) return 0x178;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
  // Latin Extended-A and the Cyrillic supplement pair an upper-case letter with
  // the next code point.
  const bool evenPairs = (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
                         (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F);
  if (evenPairs && (c & 1) != 0) return static_cast<wchar_t>(c - 1);
  const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE);
  if (oddPairs && (c & 1) == 0) return static_cast<wchar_t>(c - 1);
  return c;
}

}  // namespace

RegistryName ParseRegistryName(const std::wstring& name, const std::wstring& operation) {
  const auto firstSeparator = name.find(L'\\');
  if (firstSeparator == std::wstring::npos) throw Error(operation, name, Reason::kInvalidRoot);
  const std::wstring_view rootText = std::wstring_view(name).substr(0, firstSeparator);
  const RootName* found = nullptr;
  for (const auto& row : kRoots) {
    if (text::Equal(rootText, row.name)) {
      found = &row;
      break;
    }
  }
  if (found == nullptr) throw Error(operation, name, Reason::kInvalidRoot);

  RegistryName parsed;
  parsed.root = found->root;
  parsed.view = found->view;
  const auto lastSeparator = name.rfind(L'\\');
  parsed.valueName = name.substr(lastSeparator + 1);
  parsed.namesKey = parsed.valueName.empty();
  if (lastSeparator > firstSeparator) {
    parsed.keyPath = name.substr(firstSeparator + 1, lastSeparator - firstSeparator - 1);
  }

  if (parsed.valueName.size() > kMaxValueName) throw Error(operation, name, Reason::kInvalidName);
  if (lastSeparator > firstSeparator) {
    if (parsed.keyPath.empty()) throw Error(operation, name, Reason::kInvalidName);
    for (const auto& component : text::Split(parsed.keyPath, L"\\")) {
      if (component.empty() || component.size() > kMaxKeyComponent) throw Error(operation, name, Reason::kInvalidName);
    }
  }
  return parsed;
}

std::wstring RegistryRootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kClassesRoot: return L"HKEY_CLASSES_ROOT";
    case RegistryRoot::kCurrentUser: return L"HKEY_CURRENT_USER";
    case RegistryRoot::kLocalMachine: return L"HKEY_LOCAL_MACHINE";
    case RegistryRoot::kUsers: return L"HKEY_USERS";
    case RegistryRoot::kCurrentConfig: return L"HKEY_CURRENT_CONFIG";
  }
  return {};
}

std::wstring FoldRegistryName(std::wstring_view name) {
  std::wstring folded(name);
  for (auto& c : folded) c = FoldChar(c);
  return folded;
}

}  // namespace korvo
