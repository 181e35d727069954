// A dry run's record of the batch's effects, and the disk, registry store and shell calls over it.
#include "platform/dry_run/overlay.h"

#include <algorithm>
#include <utility>

#include "platform/dry_run/dry_run_layer.h"
#include "platform/formats/lnk_writer.h"
#include "platform/shared/registry_name.h"
#include "platform/shared/text_stream.h"
#include "platform/shared/wildcard.h"
#include "text/text.h"

namespace korvo {

bool PathKeyLess::operator()(const std::wstring& a, const std::wstring& b) const { return style.Less(a, b); }

Overlay::Overlay(Trace& trace, PathStyle style) : style(style), trace(trace), nodes_(PathKeyLess{style}) {}

std::wstring Overlay::Parent(const std::wstring& key) const { return std::wstring(style.Parent(key)); }

std::wstring Overlay::Join(const std::wstring& folder, const std::wstring& name) const {
  return style.Join(folder, name);
}

std::wstring Overlay::LastName(const std::wstring& key) const { return std::wstring(style.LastName(key)); }

bool Overlay::Same(const std::wstring& a, const std::wstring& b) const { return style.Equal(a, b); }

bool Overlay::Below(const std::wstring& key, const std::wstring& folder) const { return style.Below(key, folder); }

Overlay::View Overlay::Lookup(const std::wstring& key) const {
  View view;
  for (std::wstring at = key;; at = Parent(at)) {
    const auto found = nodes_.find(at);
    if (found != nodes_.end()) {
      const Node& node = found->second;
      if (at.size() == key.size()) {
        if (node.kind == EntryKind::kNone) {
          view.state = View::State::kNothing;
        } else {
          view.state = View::State::kNode;
          view.node = node;
          view.real = node.origin;
        }
      } else if (node.kind == EntryKind::kFolder && !node.origin.empty()) {
        // Below a real folder the batch moved or changed: the real entry below its origin.
        view.state = View::State::kBelowOrigin;
        view.real = node.origin + key.substr(at.size());
      } else {
        view.state = View::State::kNothing;
      }
      return view;
    }
    if (Parent(at).size() == at.size()) return view;
  }
}

std::vector<std::pair<std::wstring, Overlay::Node>> Overlay::Children(const std::wstring& folder) const {
  std::vector<std::pair<std::wstring, Node>> children;
  for (const auto& [key, node] : nodes_) {
    if (key.size() > folder.size() && Same(Parent(key), folder)) children.emplace_back(key, node);
  }
  return children;
}

bool Overlay::Touches(const std::wstring& key) const {
  for (const auto& entry : nodes_) {
    if (Below(key, entry.first) || Below(entry.first, key)) return true;
  }
  return false;
}

void Overlay::Set(const std::wstring& key, Node node) { nodes_[key] = std::move(node); }

void Overlay::Remove(const std::wstring& key) {
  for (auto it = nodes_.begin(); it != nodes_.end();) it = Below(it->first, key) ? nodes_.erase(it) : std::next(it);
  nodes_[key] = Node{};
}

void Overlay::Move(const std::wstring& from, const std::wstring& to, EntryKind kind, const std::wstring& real) {
  std::vector<std::pair<std::wstring, Node>> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (Below(it->first, from)) {
      moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
      it = nodes_.erase(it);
    } else {
      it = std::next(it);
    }
  }
  // What the new name held is replaced, with everything that was below it.
  for (auto it = nodes_.begin(); it != nodes_.end();) it = Below(it->first, to) ? nodes_.erase(it) : std::next(it);
  const bool held = std::any_of(moved.begin(), moved.end(), [&](const auto& entry) { return Same(entry.first, to); });
  if (!held) {
    Node node;
    node.kind = kind;
    node.origin = real;
    nodes_[to] = node;
  }
  for (auto& [key, node] : moved) nodes_[key] = std::move(node);
  nodes_[from] = Node{};
}

namespace {

Effect MakeEffect(Effect::Kind kind, std::wstring subject, std::wstring other = {}) {
  Effect effect;
  effect.kind = kind;
  effect.subject = std::move(subject);
  effect.other = std::move(other);
  return effect;
}

constexpr std::int32_t kLetterBits[] = {kAttributeReadOnly, kAttributeHidden, kAttributeSystem, kAttributeArchive};
constexpr wchar_t kLetters[] = L"RHSA";

// "+R-H": the letters a write turns on, then those it turns off.
std::wstring AttributeChange(std::int32_t old, std::int32_t now) {
  std::wstring on;
  std::wstring off;
  for (std::size_t i = 0; i < std::size(kLetterBits); ++i) {
    const bool was = (old & kLetterBits[i]) != 0;
    const bool is = (now & kLetterBits[i]) != 0;
    if (is && !was) on += kLetters[i];
    if (was && !is) off += kLetters[i];
  }
  std::wstring change;
  if (!on.empty()) change += L"+" + on;
  if (!off.empty()) change += L"-" + off;
  return change;
}

// Nothing can be put at a name that could not be looked at, or whose folder is missing.
bool Unplaceable(const Sight& sight) {
  return sight.kind == EntryKind::kNone && (sight.blocked || sight.why.Reason() == Reason::kPathNotFound);
}

bool ClosesWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

/// A name as the overlay disk reached it.
class OverlayPlace : public Place {
 public:
  std::wstring path;            // as handed over
  std::wstring key;             // its absolute form; empty: it has none, and the real layer answers alone
  std::wstring name;            // the last component
  std::unique_ptr<Place> real;  // the real entry it reads as, when there is one
  bool recorded = false;        // the record holds the entry: `kind` is its kind
  EntryKind kind = EntryKind::kNone;
  bool closing = false;  // written with a closing separator
};

OverlayPlace& Over(Place& place) { return static_cast<OverlayPlace&>(place); }

class OverlayDisk;

// An item: the real one's properties where the entry is real, the record's where the batch changed it.
class OverlayItem : public PlacedItem {
 public:
  OverlayItem(OverlayDisk& disk, PathStyle style, std::wstring key, bool folder, bool untouched,
              std::unique_ptr<PlacedItem> real)
      : disk_(disk),
        style_(style),
        key_(std::move(key)),
        folder_(folder),
        untouched_(untouched),
        real_(std::move(real)) {}
  std::wstring Path() override { return untouched_ && real_ ? real_->Path() : key_; }
  std::wstring Name() override { return untouched_ && real_ ? real_->Name() : std::wstring(style_.LastName(key_)); }
  std::wstring ParentFolder() override {
    if (untouched_ && real_) return real_->ParentFolder();
    const std::wstring parent(style_.Parent(key_));
    if (parent.size() == key_.size()) throw Error(L"ParentFolder", key_, Reason::kNoParentFolder);
    return parent;
  }
  std::wstring DateCreated() override { return real_ ? real_->DateCreated() : DryRunDateNow(); }
  std::wstring DateLastModified() override { return real_ ? real_->DateLastModified() : DryRunDateNow(); }
  std::wstring DateLastAccessed() override { return real_ ? real_->DateLastAccessed() : DryRunDateNow(); }
  std::wstring Type() override { return real_ ? real_->Type() : std::wstring(); }
  std::wstring Size() override;
  void MovedTo(Place& place) override {
    key_ = Over(place).key;
    untouched_ = false;
  }

 private:
  OverlayDisk& disk_;
  PathStyle style_;
  std::wstring key_;
  bool folder_;
  bool untouched_;
  std::unique_ptr<PlacedItem> real_;
};

// The file-system rules' disk over the record and the real layer's questions.
class OverlayDisk : public Disk {
 public:
  OverlayDisk(std::shared_ptr<Overlay> overlay, std::unique_ptr<DiskReads> real)
      : overlay_(std::move(overlay)), real_(std::move(real)) {}

  std::unique_ptr<Place> Reach(const std::wstring& path) override {
    auto place = std::make_unique<OverlayPlace>();
    place->path = path;
    place->key = DryRunPath(path);
    place->closing = ClosesWithSeparator(path);
    Fill(*place);
    place->last = place->name;
    return place;
  }

  void Look(Place& place, LookAt how) override {
    OverlayPlace& found = Over(place);
    if (!found.reached) return;
    if (!found.recorded) {
      if (found.real) {
        real_->Look(*found.real, how);
        found.sight = found.real->sight;
      } else {
        found.sight = {};
      }
      return;
    }
    // The entry is the record's; the real one behind it is looked at for its properties only.
    if (found.real) real_->Look(*found.real, how == LookAt::kEntry ? LookAt::kEntry : LookAt::kTarget);
    found.sight = {};
    if (found.kind == EntryKind::kFile && how != LookAt::kEntry && (how == LookAt::kFolder || found.closing)) {
      found.sight.why = Outcome(Reason::kPathNotFound);
      return;
    }
    found.sight.kind = found.kind;
  }

  Outcome List(Place& pattern, EntryKind kind, Places& matches) override {
    OverlayPlace& search = Over(pattern);
    const std::wstring folder = overlay_->Parent(search.key);
    // The real folder's matches, unless the batch made the folder; a name the batch gave the
    // pattern itself (a folder "*.tmp") does not stand in the listing's way.
    std::unique_ptr<Place> realPattern;
    if (search.recorded) {
      const Overlay::View view = overlay_->Lookup(folder);
      const bool real = view.state == Overlay::View::State::kUntouched || !view.real.empty();
      if (real) {
        realPattern = real_->Reach(overlay_->Join(view.real.empty() ? folder : view.real, search.name));
        if (!realPattern->reached || !realPattern->pattern) realPattern.reset();
      }
    }
    Place* listing = search.recorded ? realPattern.get() : search.real.get();
    if (listing != nullptr) {
      Places listed;
      if (Outcome outcome = real_->List(*listing, kind, listed); !outcome) return outcome;
      for (auto& match : listed) {
        const std::wstring key = overlay_->Join(folder, DryRunName(*match));
        if (overlay_->Lookup(key).state != Overlay::View::State::kBelowOrigin &&
            overlay_->Lookup(key).state != Overlay::View::State::kUntouched) {
          continue;  // the record holds this name: it answers below
        }
        auto place = std::make_unique<OverlayPlace>();
        place->path = key;
        place->key = key;
        place->name = DryRunName(*match);
        place->last = place->name;
        place->sight = match->sight;
        place->real = std::move(match);
        matches.push_back(std::move(place));
      }
    }
    std::wstring wanted = search.name;
    // "*.*" means every name, dotted or not.
    if (wanted == L"*.*") wanted = L"*";
    for (const auto& [key, node] : overlay_->Children(folder)) {
      const std::wstring name = overlay_->LastName(key);
      if (node.kind != kind || !MatchWildcard(wanted, name, overlay_->style.FoldsCase())) continue;
      matches.push_back(Reach(key));
      Look(*matches.back(), LookAt::kEntry);
    }
    return {};
  }

  std::unique_ptr<Place> Inside(Place& folder, const std::wstring& name) override {
    return Reach(overlay_->Join(Over(folder).key, name));
  }

  Outcome RemoveFile(Place& file, bool force) override {
    OverlayPlace& found = Over(file);
    if (!force && ReadOnly(found)) return Outcome(Reason::kAccessDenied);
    Would(Effect::Kind::kDeleteFile, found.key);
    overlay_->Remove(found.key);
    return {};
  }

  Outcome RemoveFolder(Place& folder, bool force) override { return RemoveTree(Over(folder), force); }

  Outcome Move(Place& from, Place& to) override {
    OverlayPlace& source = Over(from);
    OverlayPlace& target = Over(to);
    if (!target.reached) return target.sight.why;
    Look(target, LookAt::kEntry);
    if (overlay_->Same(source.key, target.key) && target.sight.kind != EntryKind::kNone) {
      // Onto its own name: refused, or (where names fold case) done, spelling the name anew.
      if (!DryRunMovesOntoItself()) return Outcome(Reason::kFileExists);
      if (source.key == target.key) return {};
    } else if (target.sight.kind != EntryKind::kNone) {
      return Outcome(Reason::kFileExists);
    }
    if (Unplaceable(target.sight)) return target.sight.why;
    // A folder never goes inside itself.
    if (overlay_->Below(target.key, source.key)) return DryRunMoveIntoItself();
    if (Outcome refused = DryRunNameRefusal(overlay_->LastName(target.key)); !refused) return refused;
    const EntryKind kind = source.recorded ? source.kind : source.sight.kind;
    Effect effect = MakeEffect(Effect::Kind::kMove, source.key, target.key);
    overlay_->trace.Would(std::move(effect));
    overlay_->Move(source.key, target.key, kind, RealPath(source));
    return {};
  }

  Outcome Replace(Place& from, Place& to) override {
    OverlayPlace& source = Over(from);
    OverlayPlace& target = Over(to);
    Look(target, LookAt::kEntry);
    if (target.sight.kind == EntryKind::kFolder) return Outcome(Reason::kAccessDenied);
    if (Unplaceable(target.sight)) return target.sight.why;
    if (Outcome refused = DryRunNameRefusal(overlay_->LastName(target.key)); !refused) return refused;
    Effect effect = MakeEffect(Effect::Kind::kReplace, source.key, target.key);
    overlay_->trace.Would(std::move(effect));
    overlay_->Move(source.key, target.key, EntryKind::kFile, RealPath(source));
    return {};
  }

  Outcome MakeFolder(Place& place) override {
    // The level is looked at without its closing separators, as it is made: "file\" is the file.
    const std::wstring& path = Over(place).path;
    std::wstring level = path;
    const std::wstring key = DryRunPath(path);
    while (key.size() > overlay_->style.RootLength(key) && ClosesWithSeparator(level)) level.pop_back();
    auto made = Reach(level);
    OverlayPlace& found = Over(*made);
    if (found.key.empty()) return Outcome(Reason::kInvalidName);
    if (!found.reached) return found.sight.why;
    Look(found, LookAt::kEntry);
    if (found.sight.kind != EntryKind::kNone) return Outcome(Reason::kFileExists);
    if (Unplaceable(found.sight)) return found.sight.why;
    if (Outcome refused = DryRunNameRefusal(overlay_->LastName(found.key)); !refused) return refused;
    Would(Effect::Kind::kCreateFolder, found.key);
    Overlay::Node node;
    node.kind = EntryKind::kFolder;
    overlay_->Set(found.key, node);
    OverlayPlace& given = Over(place);
    given.recorded = true;
    given.kind = EntryKind::kFolder;
    given.sight = {};
    given.sight.kind = EntryKind::kFolder;
    return {};
  }

  std::optional<std::int32_t> ReadAttributes(Place& place) override {
    OverlayPlace& found = Over(place);
    if (!found.reached) return std::nullopt;
    if (!found.recorded) return found.real ? real_->ReadAttributes(*found.real) : std::nullopt;
    if (found.kind == EntryKind::kFile && found.closing) return std::nullopt;
    const Overlay::View view = overlay_->Lookup(found.key);
    if (view.node.attributes) return view.node.attributes;
    if (found.real) return real_->ReadAttributes(*found.real);
    return DryRunNewAttributes(found.kind == EntryKind::kFolder);
  }

  Outcome WriteAttributes(Place& place, std::int32_t value) override {
    OverlayPlace& found = Over(place);
    const auto old = ReadAttributes(found);
    if (!old) {
      // Why the name is not there: missing, a level above it missing, or not to be looked at.
      Look(found, LookAt::kTarget);
      return found.sight.kind == EntryKind::kNone ? found.sight.why : Outcome(Reason::kFileNotFound);
    }
    const bool folder = (*old & kAttributeDirectory) != 0;
    const std::int32_t now = DryRunAttributesAfter(*old, value, folder);
    if (const std::wstring change = AttributeChange(*old, now); !change.empty()) {
      Effect effect = MakeEffect(Effect::Kind::kSetAttributes, found.key, change);
      overlay_->trace.Would(std::move(effect));
    }
    Overlay::Node node = Recorded(found, folder ? EntryKind::kFolder : EntryKind::kFile);
    node.attributes = now;
    overlay_->Set(found.key, node);
    return {};
  }

  std::unique_ptr<PlacedItem> MakeItem(Place& place) override {
    OverlayPlace& found = Over(place);
    std::unique_ptr<PlacedItem> real;
    if (found.real && found.real->sight.kind != EntryKind::kNone) real = real_->MakeItem(*found.real);
    const bool untouched = !found.recorded && !overlay_->Touches(found.key);
    return std::make_unique<OverlayItem>(*this, overlay_->style, found.key, found.sight.kind == EntryKind::kFolder,
                                         untouched, std::move(real));
  }

  std::wstring FileVersion(Place& file, const std::wstring& path) override {
    OverlayPlace& found = Over(file);
    if (found.recorded && (!found.real || overlay_->Lookup(found.key).node.size)) return {};
    return found.real ? real_->FileVersion(*found.real, found.recorded ? RealPath(found) : path) : std::wstring();
  }

  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode mode, bool create) override;

  // The total size of the files below a folder, as the batch left them.
  std::uint64_t TreeBytes(const std::wstring& key) {
    std::uint64_t total = 0;
    for (const auto& file : Entries(key, EntryKind::kFile)) total += FileBytes(Over(*file));
    for (const auto& folder : Entries(key, EntryKind::kFolder)) total += TreeBytes(Over(*folder).key);
    return total;
  }

  // The size of one file, as the batch left it.
  std::uint64_t FileBytes(OverlayPlace& file) {
    if (file.recorded) {
      if (const auto size = overlay_->Lookup(file.key).node.size) return *size;
    }
    if (!file.real) return 0;
    real_->Look(*file.real, LookAt::kTarget);
    if (file.real->sight.kind != EntryKind::kFile) return 0;
    return std::stoull(real_->MakeItem(*file.real)->Size());
  }

  // Records a file the batch wrote at `key`, `size` bytes long, in place of whatever it
  // was; a file that stood there keeps its origin.
  void StoreFile(const std::wstring& key, std::uint64_t size) {
    auto place = Reach(key);
    Look(*place, LookAt::kEntry);
    const Overlay::View view = overlay_->Lookup(key);
    Overlay::Node node;
    if (view.state == Overlay::View::State::kNode) {
      node = view.node;
    } else if (place->sight.kind == EntryKind::kFile) {
      node.origin = view.state == Overlay::View::State::kUntouched ? key : view.real;
    }
    node.kind = EntryKind::kFile;
    node.size = size;
    overlay_->Set(key, node);
  }

  Overlay& Record() { return *overlay_; }

 private:
  // Where the path stands: the record's answer where it has one, the real layer's where not.
  void Fill(OverlayPlace& place) {
    if (place.key.empty()) {
      // No absolute form: nothing the batch did can be there.
      place.real = real_->Reach(place.path);
      CopyReached(place);
      return;
    }
    place.name = overlay_->LastName(place.key);
    const Overlay::View self = overlay_->Lookup(place.key);
    if (self.state == Overlay::View::State::kUntouched) {
      place.real = real_->Reach(place.path);
      CopyReached(place);
      return;
    }
    place.pattern = HasWildcard(place.name);
    const Overlay::View parent = overlay_->Lookup(overlay_->Parent(place.key));
    using State = Overlay::View::State;
    const bool parentMade = parent.state == State::kNode && parent.node.kind == EntryKind::kFolder;
    if (parent.state == State::kNothing || (parent.state == State::kNode && !parentMade)) {
      place.reached = false;
      place.sight = {};
      place.sight.why = Outcome(Reason::kPathNotFound);
      return;
    }
    // A real folder holds it: reached as the real layer reaches it there.
    if (parent.state == State::kUntouched || !parent.real.empty()) {
      const std::wstring folder = parent.state == State::kUntouched ? overlay_->Parent(place.key) : parent.real;
      auto there = real_->Reach(overlay_->Join(folder, place.name));
      if (!there->reached) {
        place.reached = false;
        place.sight = there->sight;
        return;
      }
      if (self.state == State::kBelowOrigin) {
        place.real = std::move(there);
        CopyReached(place);
        return;
      }
    }
    place.reached = true;
    place.sight = {};
    if (self.state == State::kNode) {
      place.recorded = true;
      place.kind = self.node.kind;
      place.sight.kind = self.node.kind;
      if (!self.real.empty()) place.real = real_->Reach(self.real);
    } else if (self.state == State::kBelowOrigin) {
      place.real = real_->Reach(self.real);
      CopyReached(place);
    }
  }

  static void CopyReached(OverlayPlace& place) {
    place.reached = place.real->reached;
    place.pattern = place.real->pattern;
    place.bare = place.real->bare;
    place.sight = place.real->sight;
    if (place.name.empty() && place.reached) place.name = DryRunName(*place.real);
  }

  // The real path an entry reads as.
  std::wstring RealPath(const OverlayPlace& place) const {
    const Overlay::View view = overlay_->Lookup(place.key);
    if (view.state == Overlay::View::State::kUntouched) return place.key;
    return view.real;
  }

  // The record's entry for a place, made from the real one when the record holds none yet.
  Overlay::Node Recorded(const OverlayPlace& place, EntryKind kind) const {
    const Overlay::View view = overlay_->Lookup(place.key);
    if (view.state == Overlay::View::State::kNode) return view.node;
    Overlay::Node node;
    node.kind = kind;
    node.origin = RealPath(place);
    return node;
  }

  bool ReadOnly(OverlayPlace& place) {
    const auto attributes = ReadAttributes(place);
    return attributes && (*attributes & kAttributeReadOnly);
  }

  void Would(Effect::Kind kind, const std::wstring& subject) {
    Effect effect = MakeEffect(kind, subject);
    overlay_->trace.Would(std::move(effect));
  }

  // The entries of one kind inside a folder, as the batch left it.
  Places Entries(const std::wstring& folder, EntryKind kind) {
    Places entries;
    auto pattern = Reach(overlay_->Join(folder, L"*"));
    if (pattern->reached) List(*pattern, kind, entries);
    return entries;
  }

  // A folder's read-only check first, then its files, then its folders, then the folder itself:
  // the order a removal meets them in. A failure keeps what was removed before it.
  Outcome RemoveTree(OverlayPlace& folder, bool force) {
    if (!force && ReadOnly(folder)) return Outcome(Reason::kAccessDenied);
    Places files = Entries(folder.key, EntryKind::kFile);
    if (!force) {
      for (const auto& file : files) {
        if (ReadOnly(Over(*file))) return Outcome(Reason::kAccessDenied);
      }
    }
    for (const auto& file : files) {
      Would(Effect::Kind::kDeleteFile, Over(*file).key);
      overlay_->Remove(Over(*file).key);
    }
    for (const auto& sub : Entries(folder.key, EntryKind::kFolder)) {
      if (Outcome removed = RemoveTree(Over(*sub), force); !removed) return removed;
    }
    Would(Effect::Kind::kDeleteFolder, folder.key);
    overlay_->Remove(folder.key);
    return {};
  }

  std::shared_ptr<Overlay> overlay_;
  std::unique_ptr<DiskReads> real_;
};

std::wstring OverlayItem::Size() {
  if (untouched_ && real_) return real_->Size();
  if (folder_) return std::to_wstring(disk_.TreeBytes(key_));
  auto place = disk_.Reach(key_);
  return std::to_wstring(disk_.FileBytes(Over(*place)));
}

// A text file's bytes, kept as a size in the record; one effect for the whole stream.
class OverlayTextBytes : public TextFileBytes {
 public:
  OverlayTextBytes(OverlayDisk& disk, std::shared_ptr<Overlay> overlay, std::wstring path, std::wstring key,
                   OpenMode mode)
      : disk_(disk), overlay_(std::move(overlay)), path_(std::move(path)), key_(std::move(key)), mode_(mode) {}
  ~OverlayTextBytes() override {
    if (!written_) return;
    Effect effect =
        MakeEffect(mode_ == OpenMode::kReplace ? Effect::Kind::kWriteLines : Effect::Kind::kAppendLines, key_);
    effect.count = lines_;
    overlay_->trace.Would(std::move(effect));
  }
  OverlayTextBytes(const OverlayTextBytes&) = delete;
  OverlayTextBytes& operator=(const OverlayTextBytes&) = delete;

  std::string EncodeLine(const std::wstring& text) override { return DryRunEncodeLine(text, path_); }
  void Replace(const std::string& bytes) override {
    Store(bytes.size());
    lines_ = bytes.empty() ? 0 : lines_ + 1;
  }
  void Append(const std::string& bytes) override {
    auto place = disk_.Reach(key_);
    disk_.Look(*place, LookAt::kEntry);
    const std::uint64_t old = place->sight.kind == EntryKind::kFile ? disk_.FileBytes(Over(*place)) : 0;
    Store(old + bytes.size());
    if (!bytes.empty()) ++lines_;
  }

 private:
  void Store(std::uint64_t size) {
    disk_.StoreFile(key_, size);
    written_ = true;
  }

  OverlayDisk& disk_;
  std::shared_ptr<Overlay> overlay_;
  std::wstring path_;
  std::wstring key_;
  OpenMode mode_;
  std::uint64_t lines_ = 0;
  bool written_ = false;
};

std::unique_ptr<TextStream> OverlayDisk::OpenTextFile(const std::wstring& path, OpenMode mode, bool create) {
  const wchar_t* operation = L"OpenTextFile";
  const std::wstring key = DryRunPath(path);
  if (key.empty() || ClosesWithSeparator(path)) throw Error(operation, path, Reason::kPathNotFound);
  const Overlay::View view = overlay_->Lookup(key);
  if (view.state == Overlay::View::State::kUntouched || view.state == Overlay::View::State::kBelowOrigin) {
    // The real file and its folder as they stand: the real layer's checks, nothing written.
    DryRunCheckTextFile(view.state == Overlay::View::State::kUntouched ? path : view.real, mode, create);
  } else {
    auto place = Reach(path);
    OverlayPlace& found = Over(*place);
    if (!found.reached) throw Error(operation, path, found.sight.why.Reason());
    Look(found, LookAt::kEntry);
    if (found.sight.kind == EntryKind::kFolder || (found.sight.kind == EntryKind::kFile && ReadOnly(found))) {
      throw Error(operation, path, Reason::kAccessDenied);
    }
    if (found.sight.kind == EntryKind::kNone && !create) throw Error(operation, path, Reason::kFileNotFound);
  }
  return MakeTextStream(path, mode, std::make_unique<OverlayTextBytes>(*this, overlay_, path, key, mode));
}

// The registry store of a dry run: values the batch wrote or deleted answer from the record.
class OverlayRegistryStore : public RegistryStore {
 public:
  OverlayRegistryStore(std::shared_ptr<Overlay> overlay, std::unique_ptr<RegistryReads> real)
      : overlay_(std::move(overlay)), real_(std::move(real)) {}

  std::optional<RegistryData> Read(const std::wstring& name, const RegistryName& parsed) override {
    const auto found = overlay_->values.find({KeyOf(parsed), FoldRegistryName(parsed.valueName)});
    if (found != overlay_->values.end()) {
      if (!found->second) throw Error(L"RegRead", name, Reason::kFileNotFound);
      return found->second;
    }
    if (KeyGone(parsed)) throw Error(L"RegRead", name, Reason::kFileNotFound);
    return real_->Read(name, parsed);
  }

  void Write(const std::wstring& name, const RegistryName& parsed, const RegistryData& data) override {
    // The key and its parents exist from now on.
    std::wstring key = KeyOf(parsed);
    for (std::wstring at = key;; at = at.substr(0, at.rfind(L'\\'))) {
      overlay_->deletedKeys.erase(at);
      overlay_->madeKeys.insert(at);
      if (at.rfind(L'\\') == std::wstring::npos || at.rfind(L'\\') <= RootLength(at)) break;
    }
    overlay_->values[{key, FoldRegistryName(parsed.valueName)}] = data;
    Effect effect = MakeEffect(Effect::Kind::kSetRegistryValue, name, RegistryValueText(data).value_or(std::wstring()));
    effect.type = TypeName(data.type);
    overlay_->trace.Would(std::move(effect));
  }

  void Delete(const std::wstring& name, const RegistryName& parsed) override {
    const std::wstring key = KeyOf(parsed);
    if (!parsed.namesKey) {
      // There when it reads, whatever its type.
      try {
        Read(name, parsed);
      } catch (const Error& failure) {
        throw Error(L"RegDelete", name, failure.Reason(), failure.Detail());
      }
      overlay_->values[{key, FoldRegistryName(parsed.valueName)}] = std::nullopt;
      Effect effect = MakeEffect(Effect::Kind::kDeleteRegistryValue, name);
      overlay_->trace.Would(std::move(effect));
      return;
    }
    if (KeyGone(parsed)) throw Error(L"RegDelete", name, Reason::kFileNotFound);
    for (const auto& made : overlay_->madeKeys) {
      if (made.size() > key.size() && made.starts_with(key + L"\\") && !KeyGoneAt(made)) {
        throw Error(L"RegDelete", name, Reason::kAccessDenied);
      }
    }
    overlay_->deletedKeys.insert(key);
    overlay_->madeKeys.erase(key);
    for (auto it = overlay_->values.begin(); it != overlay_->values.end();) {
      it = it->first.first == key ? overlay_->values.erase(it) : std::next(it);
    }
    Effect effect = MakeEffect(Effect::Kind::kDeleteRegistryKey, name);
    overlay_->trace.Would(std::move(effect));
  }

 private:
  static std::wstring KeyOf(const RegistryName& parsed) {
    std::wstring key = std::to_wstring(static_cast<int>(parsed.view)) + L":" + RegistryRootName(parsed.root);
    if (!parsed.keyPath.empty()) key += L"\\" + parsed.keyPath;
    return FoldRegistryName(key);
  }
  static std::size_t RootLength(const std::wstring& key) {
    const std::size_t at = key.find(L'\\');
    return at == std::wstring::npos ? key.size() : at;
  }
  bool KeyGoneAt(const std::wstring& key) const {
    for (std::wstring at = key;; at = at.substr(0, at.rfind(L'\\'))) {
      if (overlay_->deletedKeys.count(at) != 0) return true;
      if (at.rfind(L'\\') == std::wstring::npos) return false;
    }
  }
  bool KeyGone(const RegistryName& parsed) const { return KeyGoneAt(KeyOf(parsed)); }
  static std::wstring TypeName(RegistryType type) {
    switch (type) {
      case RegistryType::kString: return L"REG_SZ";
      case RegistryType::kExpandString: return L"REG_EXPAND_SZ";
      case RegistryType::kBinary: return L"REG_BINARY";
      case RegistryType::kDword: return L"REG_DWORD";
      case RegistryType::kQword: return L"REG_QWORD";
    }
    return {};
  }

  std::shared_ptr<Overlay> overlay_;
  std::unique_ptr<RegistryReads> real_;
};

// The shell's calls of a dry run: the real layer's lookups, shortcut files into the record.
class OverlayShellCalls : public ShellCalls {
 public:
  OverlayShellCalls(const std::shared_ptr<Overlay>& overlay, ShellReads real, std::unique_ptr<DiskReads> disk)
      : overlay_(overlay), real_(std::move(real)), disk_(overlay, std::move(disk)) {}

  std::wstring SpecialFolderPath(const std::wstring& name) override { return real_.specialFolderPath(name); }
  std::optional<std::wstring> FindAssociatedProgram(const std::wstring& path) override {
    return real_.findAssociatedProgram(path);
  }

  void WriteLinkFile(const std::wstring& folder, const std::wstring& name, const LnkFields& fields) override {
    const auto bytes = WriteLnk(fields);
    if (!bytes) throw Error(L"SaveLink", folder + L"\\" + name, Reason::kTextTooLong);
    const std::wstring key = Check(L"SaveLink", folder, name);
    Effect effect = MakeEffect(Effect::Kind::kWriteShortcut, key);
    effect.count = SetFields(fields);
    overlay_->trace.Would(std::move(effect));
    disk_.StoreFile(key, bytes->size());
  }

  void WriteUrlFile(const std::wstring& folder, const std::wstring& name, const std::string& bytes) override {
    const std::wstring key = Check(L"SaveUrl", folder, name);
    Effect effect = MakeEffect(Effect::Kind::kWriteUrl, key);
    effect.count = bytes.size();
    overlay_->trace.Would(std::move(effect));
    disk_.StoreFile(key, bytes.size());
  }

 private:
  // The named folder must be one, every level of `name` a folder, and the file no folder.
  std::wstring Check(const wchar_t* operation, const std::wstring& folder, const std::wstring& name) {
    const std::wstring path = folder + L"\\" + name;
    std::wstring key = DryRunPath(path);
    if (key.empty()) throw Error(operation, path, Reason::kPathNotFound);
    // No folder is the root of the drive, where the real run writes such a shortcut.
    std::wstring level = folder.empty() ? key.substr(0, overlay_->style.RootLength(key)) : folder;
    const auto levels = text::Split(name, L"\\");
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
      if (Kind(level) != EntryKind::kFolder) throw Error(operation, path, Reason::kPathNotFound);
      if (level.back() != L'\\' && level.back() != overlay_->style.Separator()) level += L'\\';
      level += levels[i];
    }
    if (Kind(level) != EntryKind::kFolder) throw Error(operation, path, Reason::kPathNotFound);
    if (Kind(path) == EntryKind::kFolder) throw Error(operation, path, Reason::kAccessDenied);
    if (Outcome refused = DryRunNameRefusal(overlay_->LastName(key)); !refused) {
      throw Error(operation, path, refused.Reason());
    }
    return key;
  }

  EntryKind Kind(const std::wstring& path) {
    auto place = disk_.Reach(path);
    if (!place->reached) return EntryKind::kNone;
    disk_.Look(*place, LookAt::kEntry);
    return place->sight.kind;
  }

  static std::uint64_t SetFields(const LnkFields& fields) {
    std::uint64_t count = 0;
    for (const std::wstring* textField : {&fields.target, &fields.workingDirectory, &fields.description,
                                          &fields.iconPath, &fields.arguments, &fields.appUserModelId}) {
      count += textField->empty() ? 0 : 1;
    }
    count += fields.iconIndex != 0 ? 1 : 0;
    count += fields.showCommand != 1 ? 1 : 0;
    count += fields.hotkey != 0 ? 1 : 0;
    count += fields.runAsUser ? 1 : 0;
    return count;
  }

  std::shared_ptr<Overlay> overlay_;
  ShellReads real_;
  OverlayDisk disk_;
};

}  // namespace

std::unique_ptr<Disk> MakeOverlayDisk(std::shared_ptr<Overlay> overlay, std::unique_ptr<DiskReads> real) {
  return std::make_unique<OverlayDisk>(std::move(overlay), std::move(real));
}

std::unique_ptr<RegistryStore> MakeOverlayRegistryStore(std::shared_ptr<Overlay> overlay,
                                                        std::unique_ptr<RegistryReads> real) {
  return std::make_unique<OverlayRegistryStore>(std::move(overlay), std::move(real));
}

std::unique_ptr<ShellCalls> MakeOverlayShellCalls(const std::shared_ptr<Overlay>& overlay, ShellReads real,
                                                  std::unique_ptr<DiskReads> disk) {
  return std::make_unique<OverlayShellCalls>(overlay, std::move(real), std::move(disk));
}

}  // namespace korvo
