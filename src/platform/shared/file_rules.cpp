// The file-system rules of every layer, over the layer's disk calls.
#include "platform/shared/file_rules.h"

#include <string_view>
#include <utility>

#include "platform/shared/wildcard.h"

namespace korvo {
namespace {

// Where the last component starts: after the last "\" or "/", the separators of every layer.
std::size_t LastComponent(std::wstring_view path) {
  const std::size_t at = path.find_last_of(L"\\/");
  return at == std::wstring_view::npos ? 0 : at + 1;
}

bool ClosesWithSeparator(std::wstring_view path) { return !path.empty() && LastComponent(path) == path.size(); }

// A wildcard stands only in the last component; no folder on the way has such a name.
bool WildcardAbove(std::wstring_view path) { return HasWildcard(path.substr(0, LastComponent(path))); }

[[noreturn]] void Fail(const wchar_t* operation, const std::wstring& subject, const Outcome& why) {
  throw Error(operation, subject, why.Reason(), why.Detail());
}

// The entries a delete takes: those the pattern matches, or the one the name is, of `kind`.
// A name that could not be looked at fails with its reason; a missing one gives nothing.
Places Targets(Disk& disk, const wchar_t* operation, const std::wstring& path, EntryKind kind, Reason missing) {
  if (ClosesWithSeparator(path)) throw Error(operation, path, missing);
  if (WildcardAbove(path)) throw Error(operation, path, Reason::kInvalidName);
  auto place = disk.Reach(path);
  if (!place->reached) Fail(operation, path, place->sight.why);
  if (place->bare) throw Error(operation, path, missing);
  Places targets;
  if (place->pattern) {
    if (const Outcome listed = disk.List(*place, kind, targets); !listed) Fail(operation, path, listed);
    return targets;
  }
  disk.Look(*place, LookAt::kEntry);
  const Sight& sight = place->sight;
  if (sight.kind == EntryKind::kNone && sight.why.Reason() != Reason::kFileNotFound) Fail(operation, path, sight.why);
  if (sight.kind == kind) targets.push_back(std::move(place));
  return targets;
}

}  // namespace

void DeleteFiles(Disk& disk, const std::wstring& path, bool force) {
  const wchar_t* operation = L"DeleteFile";
  if (path.empty()) throw Error(operation, path, Reason::kPathNotFound);
  const Places files = Targets(disk, operation, path, EntryKind::kFile, Reason::kFileNotFound);
  if (files.empty()) throw Error(operation, path, Reason::kFileNotFound);
  // In listing order; the first failure keeps the rest.
  for (const auto& file : files) {
    if (const Outcome removed = disk.RemoveFile(*file, force); !removed) Fail(operation, path, removed);
  }
}

void DeleteFolders(Disk& disk, const std::wstring& path, bool force) {
  const wchar_t* operation = L"DeleteFolder";
  // A closing separator names no entry to match, as on Windows: nothing goes.
  if (path.empty()) throw Error(operation, path, Reason::kPathNotFound);
  const Places folders = Targets(disk, operation, path, EntryKind::kFolder, Reason::kPathNotFound);
  // Without a matching folder the path is missing, whatever else stands there.
  if (folders.empty()) throw Error(operation, path, Reason::kPathNotFound);
  for (const auto& folder : folders) {
    if (const Outcome removed = disk.RemoveFolder(*folder, force); !removed) Fail(operation, path, removed);
  }
}

}  // namespace korvo
