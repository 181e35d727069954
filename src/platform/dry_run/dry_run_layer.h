// What each OS layer tells a dry run, under the same names on every OS: how it names paths,
// and the checks and answers of its changing calls, made without changing anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/shared/file_rules.h"
#include "platform/shared/path_style.h"

namespace korvo {

/// The absolute form of a path as the layer resolves it, in its own separators, with no closing
/// separator but a root's; empty when the path has none (empty, or holding a NUL).
std::wstring DryRunPath(const std::wstring& path);
/// How the layer writes and compares the paths DryRunPath gives.
PathStyle DryRunPathStyle();
/// The last component of a place the layer's disk reached or listed.
std::wstring DryRunName(const Place& place);
/// Throws as OpenTextFile would before it writes anything; changes nothing.
void DryRunCheckTextFile(const std::wstring& path, OpenMode mode, bool create);
/// A line and its CR LF in the code page text files are written in; throws for a character it lacks.
std::string DryRunEncodeLine(const std::wstring& text, const std::wstring& path);
/// The attribute value the layer reads back after writing `value` over `old`.
std::int32_t DryRunAttributesAfter(std::int32_t old, std::int32_t value, bool folder);
/// The attribute value of a file or folder the layer has just made.
std::int32_t DryRunNewAttributes(bool folder);
/// Why the layer would refuse to make an entry of this last component; success when it would not.
Outcome DryRunNameRefusal(const std::wstring& name);
/// Why the layer fails to move a folder inside itself.
Outcome DryRunMoveIntoItself();
/// True when a move onto the entry's own name succeeds (spelling it anew), false when it is refused as existing.
bool DryRunMovesOntoItself();
/// The layer's registry store for reads that leave no trace, not even a side file made and removed.
std::unique_ptr<RegistryStore> DryRunRegistryStore();
/// The date now as the layer's items show their dates.
std::wstring DryRunDateNow();

}  // namespace korvo
