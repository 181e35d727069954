// POSIX: shortcut files, written byte by byte.
#include "platform/formats/lnk_writer.h"
#include "platform/layer.h"
#include "platform/posix/text_file_posix.h"

namespace korvo {

void WriteLinkFile(const std::wstring& folder, const std::wstring& name, const LnkFields& fields) {
  const auto bytes = WriteLnk(fields);
  if (!bytes) throw Error(L"SaveLink", folder + L"\\" + name, Reason::kTextTooLong);
  ReplaceFileBytesBelow(L"SaveLink", folder, name, *bytes);
}

void WriteUrlFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes) {
  ReplaceFileBytesBelow(L"SaveUrl", folder, name, bytes);
}

}  // namespace korvo
