// The record of a dry run: the entries the batch made, removed, moved or changed.
#include "platform/dry_run/overlay.h"

#include <algorithm>
#include <utility>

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

Effect MakeEffect(Effect::Kind kind, std::wstring subject, std::wstring other) {
  Effect effect;
  effect.kind = kind;
  effect.subject = std::move(subject);
  effect.other = std::move(other);
  return effect;
}

}  // namespace korvo
