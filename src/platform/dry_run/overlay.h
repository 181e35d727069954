// A dry run's record of what the batch has done so far, over the real disk and registry: the
// entries it made, removed, moved or changed, the registry values it wrote or deleted. The
// overlay disk, registry store and shell calls (overlay_disk.h, overlay_registry.h,
// overlay_shell.h) answer every question from the record where it has an answer and from the
// real layer where not, and put the batch's effects in the record and in the trace instead of
// on the disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/shared/path_style.h"
#include "platform/trace.h"

namespace korvo {

/// Orders paths as the layer compares names: by characters, or without regard to case.
struct PathKeyLess {
  PathStyle style;
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

/// The batch's effects so far, shared by every command of one dry run.
class Overlay {
 public:
  /// An entry as the batch left it.
  struct Node {
    EntryKind kind = EntryKind::kNone;       ///< kNone: gone, with everything that was below it
    std::wstring origin;                     ///< the real entry it reads as (moved or changed); empty: the batch's own
    std::optional<std::int32_t> attributes;  ///< as the batch wrote them
    std::optional<std::uint64_t> size;       ///< a file's size, once the batch wrote it
  };
  /// What the record says of a path.
  struct View {
    enum class State { kUntouched, kNode, kBelowOrigin, kNothing } state = State::kUntouched;
    Node node;          ///< kNode: the entry
    std::wstring real;  ///< the real path it reads as: kBelowOrigin, or kNode with an origin
  };

  /// A record of paths in `style`, writing its effects into `trace`.
  Overlay(Trace& trace, PathStyle style);

  /// What the record says of an absolute path (a DryRunPath).
  View Lookup(const std::wstring& key) const;
  /// The entries the record holds directly inside a folder, by their paths.
  std::vector<std::pair<std::wstring, Node>> Children(const std::wstring& folder) const;
  /// True when the record holds the path, or anything above or below it.
  bool Touches(const std::wstring& key) const;
  /// Sets the entry at a path, replacing what the record held there.
  void Set(const std::wstring& key, Node node);
  /// Removes the entry with everything below it.
  void Remove(const std::wstring& key);
  /// Moves the entry at `from` (real at `real` when the record does not hold it) to `to`.
  void Move(const std::wstring& from, const std::wstring& to, EntryKind kind, const std::wstring& real);

  /// The parent of an absolute path; the path itself for a root.
  std::wstring Parent(const std::wstring& key) const;
  /// A name inside a folder.
  std::wstring Join(const std::wstring& folder, const std::wstring& name) const;
  /// The last component.
  std::wstring LastName(const std::wstring& key) const;
  /// True when `key` is `folder` or lies below it.
  bool Below(const std::wstring& key, const std::wstring& folder) const;
  /// True when two paths name one entry.
  bool Same(const std::wstring& a, const std::wstring& b) const;

  /// How the layer writes and compares paths.
  const PathStyle style;

  /// Registry values the batch wrote (data) or deleted (none), by folded key and value name.
  std::map<std::pair<std::wstring, std::wstring>, std::optional<RegistryData>> values;
  /// Registry keys the batch made, and those it deleted, by folded path.
  std::set<std::wstring> madeKeys;
  std::set<std::wstring> deletedKeys;

  Trace& trace;

 private:
  std::map<std::wstring, Node, PathKeyLess> nodes_;
};

/// An effect of `kind` on `subject` (and `other`), for the trace.
Effect MakeEffect(Effect::Kind kind, std::wstring subject, std::wstring other = {});

}  // namespace korvo
