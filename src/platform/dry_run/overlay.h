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
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/shared/path_style.h"
#include "platform/trace.h"

namespace korvo {

/// Orders names as the layer compares them: by characters, or without regard to case.
struct NameLess {
  using is_transparent = void;
  PathStyle style;
  bool operator()(std::wstring_view a, std::wstring_view b) const { return style.Less(a, b); }
};

/// The batch's effects so far, shared by every command of one dry run. The entries are kept as
/// a tree of names, so a question costs what the path's depth costs, and a step from a folder
/// already found to a name inside it costs the same at any depth and however much the record holds.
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
  struct Entry;
  /// Where a path stands in the record, as Find or Step found it: good until the record changes.
  struct Position {
    View view;
    const Entry* entry = nullptr;  ///< the record's entry of the path, when it holds one there or below
    std::uint64_t version = 0;     ///< the record's version it was found in
  };

  /// A record of paths in `style`, writing its effects into `trace`.
  Overlay(Trace& trace, PathStyle style);
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  /// What the record says of an absolute path (a DryRunPath).
  View Lookup(const std::wstring& key) const { return Find(key).view; }
  /// Where an absolute path stands, found from the root.
  Position Find(const std::wstring& key) const;
  /// Where `key`, a name inside the folder at `folderKey`, stands, found from the folder's position
  /// (from the root when the record changed since).
  Position Step(const Position& folder, const std::wstring& folderKey, const std::wstring& key) const;
  /// The entries the record holds directly inside a folder, by their paths.
  std::vector<std::pair<std::wstring, Node>> Children(const std::wstring& folder) const;
  /// True when the record holds the path, or anything above or below it.
  bool Touches(const std::wstring& key) const;
  /// Sets the entry at a path, replacing what the record held there.
  void Set(const std::wstring& key, Node node);
  /// Sets the entry at `key`, a name inside the folder found at `folder`; the entry's position.
  Position Set(const Position& folder, const std::wstring& key, Node node);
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
  // The entry at a path, made with every entry above it when the record has none there.
  Entry& Make(const std::wstring& key);
  // The view of a name inside a folder seen as `folder`, the name's entry being `entry`.
  static View ViewInside(const View& folder, const Entry* entry, std::wstring_view suffix);

  std::unique_ptr<Entry> top_;  // its entries are the roots
  std::uint64_t version_ = 0;
};

/// An effect of `kind` on `subject` (and `other`), for the trace.
Effect MakeEffect(Effect::Kind kind, std::wstring subject, std::wstring other = {});

}  // namespace korvo
