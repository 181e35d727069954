// The record of a dry run: the entries the batch made, removed, moved or changed.
#include "platform/dry_run/overlay.h"

#include <utility>

namespace korvo {

/// One name in the record's tree.
struct Overlay::Entry {
  explicit Entry(PathStyle style) : inside(NameLess{style}) {}
  bool recorded = false;  // the record holds this entry; otherwise it only leads to those it holds below
  Node node;
  std::map<std::wstring, std::unique_ptr<Entry>, NameLess> inside;
};

namespace {

// The names of a path from its root down, each with where it ends in the path: the root first
// (when the path has one), then every component.
struct Name {
  std::wstring_view text;
  std::size_t end;
};

std::vector<Name> Names(const PathStyle& style, const std::wstring& key) {
  std::vector<Name> names;
  const std::size_t root = style.RootLength(key);
  if (root > 0) names.push_back({std::wstring_view(key).substr(0, root), root});
  for (const std::wstring_view component : style.Components(key)) {
    names.push_back({component, static_cast<std::size_t>(component.data() - key.data()) + component.size()});
  }
  return names;
}

}  // namespace

Overlay::Overlay(Trace& trace, PathStyle style) : style(style), trace(trace), top_(std::make_unique<Entry>(style)) {}

Overlay::~Overlay() = default;

std::wstring Overlay::Parent(const std::wstring& key) const { return std::wstring(style.Parent(key)); }

std::wstring Overlay::Join(const std::wstring& folder, const std::wstring& name) const {
  return style.Join(folder, name);
}

std::wstring Overlay::LastName(const std::wstring& key) const { return std::wstring(style.LastName(key)); }

bool Overlay::Same(const std::wstring& a, const std::wstring& b) const { return style.Equal(a, b); }

bool Overlay::Below(const std::wstring& key, const std::wstring& folder) const { return style.Below(key, folder); }

Overlay::View Overlay::ViewInside(const View& folder, const Entry* entry, std::wstring_view suffix) {
  View view;
  if (entry != nullptr && entry->recorded) {
    if (entry->node.kind == EntryKind::kNone) {
      view.state = View::State::kNothing;
    } else {
      view.state = View::State::kNode;
      view.node = entry->node;
      view.real = entry->node.origin;
    }
    return view;
  }
  switch (folder.state) {
    case View::State::kUntouched: break;
    case View::State::kNode:
      if (folder.node.kind == EntryKind::kFolder && !folder.node.origin.empty()) {
        // Below a real folder the batch moved or changed: the real entry below its origin.
        view.state = View::State::kBelowOrigin;
        view.real = folder.node.origin;
        view.real += suffix;
      } else {
        view.state = View::State::kNothing;
      }
      break;
    case View::State::kBelowOrigin:
      view.state = View::State::kBelowOrigin;
      view.real = folder.real;
      view.real += suffix;
      break;
    case View::State::kNothing: view.state = View::State::kNothing; break;
  }
  return view;
}

Overlay::Position Overlay::Find(const std::wstring& key) const {
  Position position;
  position.version = version_;
  // The deepest entry the record holds on the way decides, as it does for every step.
  const Entry* at = top_.get();
  std::size_t end = 0;
  for (const Name& name : Names(style, key)) {
    const auto found = at->inside.find(name.text);
    if (found == at->inside.end()) {
      at = nullptr;
      break;
    }
    const Entry* next = found->second.get();
    if (next->recorded) {
      position.view = ViewInside(position.view, next, {});
    } else if (position.view.state != View::State::kUntouched) {
      position.view = ViewInside(position.view, nullptr, std::wstring_view(key).substr(end, name.end - end));
    }
    end = name.end;
    at = next;
  }
  position.entry = at == top_.get() ? nullptr : at;
  // Below the last entry met: each name further in is seen as its folder sees it.
  if (position.view.state != View::State::kUntouched && end < key.size()) {
    position.view = ViewInside(position.view, nullptr, std::wstring_view(key).substr(end));
  }
  return position;
}

Overlay::Position Overlay::Step(const Position& folder, const std::wstring& folderKey, const std::wstring& key) const {
  if (folder.version != version_) return Find(key);
  Position position;
  position.version = version_;
  if (folder.entry != nullptr) {
    const auto found = folder.entry->inside.find(style.LastName(key));
    if (found != folder.entry->inside.end()) position.entry = found->second.get();
  }
  position.view = ViewInside(folder.view, position.entry, std::wstring_view(key).substr(folderKey.size()));
  return position;
}

std::vector<std::pair<std::wstring, Overlay::Node>> Overlay::Children(const std::wstring& folder) const {
  std::vector<std::pair<std::wstring, Node>> children;
  const Entry* entry = Find(folder).entry;
  if (entry == nullptr) return children;
  for (const auto& [name, inside] : entry->inside) {
    if (inside->recorded) children.emplace_back(style.Join(folder, name), inside->node);
  }
  return children;
}

bool Overlay::Touches(const std::wstring& key) const {
  // Every entry of the tree holds a recorded one, itself or below it.
  const Entry* at = top_.get();
  for (const Name& name : Names(style, key)) {
    const auto found = at->inside.find(name.text);
    if (found == at->inside.end()) return false;
    at = found->second.get();
    if (at->recorded) return true;
  }
  return at != top_.get();
}

Overlay::Entry& Overlay::Make(const std::wstring& key) {
  Entry* at = top_.get();
  for (const Name& name : Names(style, key)) {
    auto found = at->inside.find(name.text);
    if (found == at->inside.end()) {
      found = at->inside.emplace(std::wstring(name.text), std::make_unique<Entry>(style)).first;
    }
    at = found->second.get();
  }
  return *at;
}

void Overlay::Set(const std::wstring& key, Node node) {
  Entry& entry = Make(key);
  entry.recorded = true;
  entry.node = std::move(node);
  ++version_;
}

Overlay::Position Overlay::Set(const Position& folder, const std::wstring& key, Node node) {
  const std::wstring_view name = style.LastName(key);
  if (folder.version != version_ || folder.entry == nullptr || name.empty()) {
    Set(key, std::move(node));
    return Find(key);
  }
  // The folder's entry is the record's own: found through it, written through it.
  auto& inside = const_cast<Entry*>(folder.entry)->inside;
  auto found = inside.find(name);
  if (found == inside.end()) found = inside.emplace(std::wstring(name), std::make_unique<Entry>(style)).first;
  Entry& entry = *found->second;
  entry.recorded = true;
  entry.node = std::move(node);
  ++version_;
  Position position;
  position.version = version_;
  position.entry = &entry;
  position.view = ViewInside(folder.view, &entry, {});
  return position;
}

void Overlay::Remove(const std::wstring& key) {
  Entry& entry = Make(key);
  entry.inside.clear();
  entry.recorded = true;
  entry.node = Node{};
  ++version_;
}

void Overlay::Move(const std::wstring& from, const std::wstring& to, EntryKind kind, const std::wstring& real) {
  ++version_;
  // The entry and everything the record holds below it go to the new name...
  std::unique_ptr<Entry> moved;
  Entry& fromFolder = Make(Parent(from));
  if (const auto found = fromFolder.inside.find(style.LastName(from)); found != fromFolder.inside.end()) {
    moved = std::move(found->second);
    fromFolder.inside.erase(found);
  }
  if (!moved) moved = std::make_unique<Entry>(style);
  if (!moved->recorded) {
    moved->recorded = true;
    moved->node = Node{};
    moved->node.kind = kind;
    moved->node.origin = real;
  }
  // ...replacing what the new name held, with everything that was below it.
  Entry& toFolder = Make(Parent(to));
  const std::wstring_view name = style.LastName(to);
  if (const auto held = toFolder.inside.find(name); held != toFolder.inside.end()) toFolder.inside.erase(held);
  toFolder.inside.emplace(std::wstring(name), std::move(moved));
  // The old name is gone, unless the move spelled the same name anew.
  if (!Same(from, to)) Set(from, Node{});
}

Effect MakeEffect(Effect::Kind kind, std::wstring subject, std::wstring other) {
  Effect effect;
  effect.kind = kind;
  effect.subject = std::move(subject);
  effect.other = std::move(other);
  return effect;
}

}  // namespace korvo
