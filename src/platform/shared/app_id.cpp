#include "platform/shared/app_id.h"

#include "text/unicode.h"

namespace korvo {

bool IsValidAppUserModelId(const std::wstring& id) {
  // Every character is at least one UTF-16 unit: a longer text needs no conversion to be refused.
  if (id.size() > kMaxAppUserModelIdLength || id.find(L' ') != std::wstring::npos) return false;
  return ToUtf16(id).size() <= kMaxAppUserModelIdLength;
}

}  // namespace korvo
