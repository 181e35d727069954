// POSIX: what the layer tells a dry run: its path forms, and the checks of its changing calls.
#include <cerrno>
#include <string>

#include "platform/dry_run/dry_run_layer.h"
#include "platform/posix/error_posix.h"
#include "platform/posix/item_posix.h"
#include "platform/posix/path_posix.h"
#include "platform/posix/place_posix.h"
#include "platform/posix/registry_posix.h"
#include "platform/posix/text_file_posix.h"
#include "text/unicode.h"

namespace korvo {
namespace {

// The longest name one folder level takes (NAME_MAX), in bytes.
constexpr std::size_t kLongestName = 255;

}  // namespace

std::wstring DryRunPath(const std::wstring& path) {
  const auto native = NativePath(path);
  if (!native) return {};
  return FromUtf8(AbsolutePath(*native));
}

PathStyle DryRunPathStyle() { return PathStyle::Posix(); }

std::wstring DryRunName(const Place& place) { return FromUtf8(Posix(place).name); }

void DryRunCheckTextFile(const std::wstring& path, OpenMode mode, bool create) {
  CheckPosixTextFile(path, mode, create);
}

std::string DryRunEncodeLine(const std::wstring& text, const std::wstring& path) {
  return EncodeForLocale(text + L"\r\n", L"WriteLine", path);
}

// Read-only in the mode, hidden, system and archive in the extended attribute: nothing else is kept.
std::int32_t DryRunAttributesAfter(std::int32_t /*old*/, std::int32_t value, bool folder) {
  constexpr std::int32_t kKept = kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive;
  const std::int32_t now = (value & kKept) | (folder ? kAttributeDirectory : 0);
  return now == 0 ? kAttributeNormal : now;
}

std::int32_t DryRunNewAttributes(bool folder) { return folder ? kAttributeDirectory : kAttributeNormal; }

Outcome DryRunNameRefusal(const std::wstring& name) {
  if (name.find(L'\0') != std::wstring::npos) return Outcome(Reason::kInvalidName);
  if (ToUtf8(name).size() > kLongestName) return Outcome(Reason::kNameTooLong);
  return {};
}

// What rename says of a folder moved into itself (EINVAL).
Outcome DryRunMoveIntoItself() { return SysResult::Errno(EINVAL).ToOutcome(); }

bool DryRunMovesOntoItself() { return false; }

std::unique_ptr<RegistryStore> DryRunRegistryStore() { return std::make_unique<PosixRegistry>(true); }

std::wstring DryRunDateNow() { return PosixDateNow(); }

}  // namespace korvo
