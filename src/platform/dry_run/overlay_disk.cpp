// The disk of a dry run: the file-system rules' questions answered from the record over the
// real layer's answers, and their changes put into the record and the trace.
#include "platform/dry_run/overlay_disk.h"

#include <utility>

#include "platform/dry_run/dry_run_layer.h"
#include "platform/shared/wildcard.h"

namespace korvo {
namespace {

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

}  // namespace

std::unique_ptr<Place> OverlayDisk::Reach(const std::wstring& path) { return ReachPlace(path); }

std::unique_ptr<OverlayPlace> OverlayDisk::ReachPlace(const std::wstring& path) {
  auto place = std::make_unique<OverlayPlace>();
  place->path = path;
  place->key = DryRunPath(path);
  place->closing = ClosesWithSeparator(path);
  if (!place->key.empty()) {
    place->at = overlay_->Find(place->key);
    const std::wstring folder = overlay_->Parent(place->key);
    place->folder = folder.size() == place->key.size() ? place->at : overlay_->Find(folder);
  }
  Fill(*place);
  place->last = place->name;
  return place;
}

std::unique_ptr<OverlayPlace> OverlayDisk::InsidePlace(OverlayPlace& folder, const std::wstring& name,
                                                       const std::wstring& path) {
  if (folder.key.empty() || !overlay_->style.PlainName(name)) return ReachPlace(path);
  auto place = std::make_unique<OverlayPlace>();
  StepInto(*place, folder, name, path);
  return place;
}

void OverlayDisk::StepInto(OverlayPlace& place, const OverlayPlace& folder, std::wstring_view name,
                           std::wstring_view path) {
  // The place's text is written over, not made anew: a walk down a deep path reuses it level after level.
  place.reached = true;
  place.pattern = false;
  place.bare = false;
  place.sight = {};
  place.real.reset();
  place.recorded = false;
  place.kind = EntryKind::kNone;
  place.path.assign(path);
  place.closing = ClosesWithSeparator(place.path);
  place.key.assign(folder.key);
  if (place.key.empty() || !overlay_->style.IsSeparator(place.key.back())) place.key += overlay_->style.Separator();
  place.key += name;
  place.name.clear();
  place.last.assign(name);
  place.folder = folder.at;
  place.at = overlay_->Step(folder.at, folder.key, place.key);
  // Stepped from a place the record changed since: its folder is found again.
  if (place.folder.version != place.at.version) place.folder = overlay_->Find(folder.key);
  Fill(place);
}

void OverlayDisk::Look(Place& place, LookAt how) {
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

Outcome OverlayDisk::List(Place& pattern, EntryKind kind, Places& matches) {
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

std::unique_ptr<Place> OverlayDisk::Inside(Place& folder, const std::wstring& name) {
  OverlayPlace& holder = Over(folder);
  auto place = InsidePlace(holder, name, overlay_->Join(holder.key, name));
  place->last = name;
  return place;
}

Outcome OverlayDisk::RemoveFile(Place& file, bool force) {
  OverlayPlace& found = Over(file);
  if (!force && ReadOnly(found)) return Outcome(Reason::kAccessDenied);
  Would(Effect::Kind::kDeleteFile, found.key);
  overlay_->Remove(found.key);
  return {};
}

Outcome OverlayDisk::RemoveFolder(Place& folder, bool force) { return RemoveTree(Over(folder), force); }

Outcome OverlayDisk::Move(Place& from, Place& to) {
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

Outcome OverlayDisk::Replace(Place& from, Place& to) {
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

std::optional<std::int32_t> OverlayDisk::ReadAttributes(Place& place) {
  OverlayPlace& found = Over(place);
  if (!found.reached) return std::nullopt;
  if (!found.recorded) return found.real ? real_->ReadAttributes(*found.real) : std::nullopt;
  if (found.kind == EntryKind::kFile && found.closing) return std::nullopt;
  const Overlay::View view = overlay_->Lookup(found.key);
  if (view.node.attributes) return view.node.attributes;
  if (found.real) return real_->ReadAttributes(*found.real);
  return DryRunNewAttributes(found.kind == EntryKind::kFolder);
}

Outcome OverlayDisk::WriteAttributes(Place& place, std::int32_t value) {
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

std::unique_ptr<PlacedItem> OverlayDisk::MakeItem(Place& place) {
  OverlayPlace& found = Over(place);
  std::unique_ptr<PlacedItem> real;
  if (found.real && found.real->sight.kind != EntryKind::kNone) real = real_->MakeItem(*found.real);
  const bool untouched = !found.recorded && !overlay_->Touches(found.key);
  return MakeOverlayItem(*this, found.key, found.sight.kind == EntryKind::kFolder, untouched, std::move(real));
}

std::wstring OverlayDisk::FileVersion(Place& file, const std::wstring& path) {
  OverlayPlace& found = Over(file);
  if (found.recorded && (!found.real || overlay_->Lookup(found.key).node.size)) return {};
  return found.real ? real_->FileVersion(*found.real, found.recorded ? RealPath(found) : path) : std::wstring();
}

// Folder making -------------------------------------------------------------------------------

Outcome OverlayDisk::MakeFolder(Place& place) {
  OverlayPlace& given = Over(place);
  if (given.key.empty() || !ClosesWithSeparator(given.path) ||
      given.key.size() <= overlay_->style.RootLength(given.key)) {
    return MakeFolderAt(given);
  }
  // The level is looked at without its closing separators, as it is made: "file\" is the file.
  std::wstring level = given.path;
  while (ClosesWithSeparator(level)) level.pop_back();
  const auto made = ReachPlace(level);
  Outcome outcome = MakeFolderAt(*made);
  if (outcome) {
    given.recorded = true;
    given.kind = EntryKind::kFolder;
    given.sight = made->sight;
    given.at = made->at;
    given.folder = made->folder;
  }
  return outcome;
}

Outcome OverlayDisk::MakeFolderAt(OverlayPlace& found) {
  if (found.key.empty()) return Outcome(Reason::kInvalidName);
  if (!found.reached) return found.sight.why;
  Look(found, LookAt::kEntry);
  if (found.sight.kind != EntryKind::kNone) return Outcome(Reason::kFileExists);
  if (Unplaceable(found.sight)) return found.sight.why;
  if (Outcome refused = DryRunNameRefusal(overlay_->LastName(found.key)); !refused) return refused;
  Would(Effect::Kind::kCreateFolder, found.key);
  Overlay::Node node;
  node.kind = EntryKind::kFolder;
  // Recorded through where the record has its folder: a level made below one just made costs
  // the same at any depth.
  found.at = overlay_->Set(found.folder, found.key, std::move(node));
  found.recorded = true;
  found.kind = EntryKind::kFolder;
  found.sight = {};
  found.sight.kind = EntryKind::kFolder;
  return {};
}

// ---------------------------------------------------------------------------------------------

// The total size of the files below a folder, as the batch left them.
std::uint64_t OverlayDisk::TreeBytes(const std::wstring& key) {
  std::uint64_t total = 0;
  for (const auto& file : Entries(key, EntryKind::kFile)) total += FileBytes(Over(*file));
  for (const auto& folder : Entries(key, EntryKind::kFolder)) total += TreeBytes(Over(*folder).key);
  return total;
}

// The size of one file, as the batch left it.
std::uint64_t OverlayDisk::FileBytes(OverlayPlace& file) {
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
void OverlayDisk::StoreFile(const std::wstring& key, std::uint64_t size) {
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

// Where the path stands: the record's answer where it has one, the real layer's where not.
void OverlayDisk::Fill(OverlayPlace& place) {
  if (place.key.empty()) {
    // No absolute form: nothing the batch did can be there.
    place.real = real_->Reach(place.path);
    CopyReached(place);
    return;
  }
  place.name = overlay_->LastName(place.key);
  const Overlay::View& self = place.at.view;
  if (self.state == Overlay::View::State::kUntouched) {
    place.real = real_->Reach(place.path);
    CopyReached(place);
    return;
  }
  place.pattern = HasWildcard(place.name);
  const Overlay::View& parent = place.folder.view;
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

void OverlayDisk::CopyReached(OverlayPlace& place) {
  place.reached = place.real->reached;
  place.pattern = place.real->pattern;
  place.bare = place.real->bare;
  place.sight = place.real->sight;
  if (place.name.empty() && place.reached) place.name = DryRunName(*place.real);
}

// The real path an entry reads as.
std::wstring OverlayDisk::RealPath(const OverlayPlace& place) const {
  const Overlay::View view = overlay_->Lookup(place.key);
  if (view.state == Overlay::View::State::kUntouched) return place.key;
  return view.real;
}

// The record's entry for a place, made from the real one when the record holds none yet.
Overlay::Node OverlayDisk::Recorded(const OverlayPlace& place, EntryKind kind) const {
  const Overlay::View view = overlay_->Lookup(place.key);
  if (view.state == Overlay::View::State::kNode) return view.node;
  Overlay::Node node;
  node.kind = kind;
  node.origin = RealPath(place);
  return node;
}

bool OverlayDisk::ReadOnly(OverlayPlace& place) {
  const auto attributes = ReadAttributes(place);
  return attributes && (*attributes & kAttributeReadOnly);
}

void OverlayDisk::Would(Effect::Kind kind, const std::wstring& subject) { overlay_->trace.Would(kind, subject); }

// The entries of one kind inside a folder, as the batch left it.
Places OverlayDisk::Entries(const std::wstring& folder, EntryKind kind) {
  Places entries;
  auto pattern = Reach(overlay_->Join(folder, L"*"));
  if (pattern->reached) List(*pattern, kind, entries);
  return entries;
}

// A folder's read-only check first, then its files, then its folders, then the folder itself:
// the order a removal meets them in. A failure keeps what was removed before it.
Outcome OverlayDisk::RemoveTree(OverlayPlace& folder, bool force) {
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

std::unique_ptr<Disk> MakeOverlayDisk(std::shared_ptr<Overlay> overlay, std::unique_ptr<DiskReads> real) {
  return std::make_unique<OverlayDisk>(std::move(overlay), std::move(real));
}

}  // namespace korvo
