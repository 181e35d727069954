// The record of a dry run with either path style, on any host: what it says of a path, found
// from the root or stepped into from its folder, after the changes a batch records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dry_run/overlay.h"

namespace korvo::testing {
namespace {

using State = Overlay::View::State;

Overlay::Node Folder(const std::wstring& origin = {}) {
  Overlay::Node node;
  node.kind = EntryKind::kFolder;
  node.origin = origin;
  return node;
}

Overlay::Node File() {
  Overlay::Node node;
  node.kind = EntryKind::kFile;
  return node;
}

struct Expected {
  const wchar_t* key;
  State state;
  const wchar_t* real;  // the real path it reads as
};

// Found from the root and stepped into level by level from the first level down, alike.
void ExpectViews(const Overlay& overlay, const std::vector<Expected>& cases) {
  for (const auto& c : cases) {
    const std::wstring key = c.key;
    const Overlay::View found = overlay.Lookup(key);
    EXPECT_EQ(found.state, c.state) << key;
    EXPECT_EQ(found.real, c.real) << key;
    const std::size_t root = overlay.style.RootLength(key);
    std::wstring at = key.substr(0, root);
    Overlay::Position position = overlay.Find(at);
    for (const auto name : overlay.style.Components(key)) {
      const std::wstring next = overlay.style.Join(at, name);
      position = overlay.Step(position, at, next);
      at = next;
    }
    EXPECT_EQ(position.view.state, c.state) << "stepped: " << key;
    EXPECT_EQ(position.view.real, c.real) << "stepped: " << key;
  }
}

TEST(OverlayRecord, WhatItSaysOfAPathInEitherStyle) {
  Trace trace;
  {
    Overlay posix(trace, PathStyle::Posix());
    posix.Set(L"/x/made", Folder());
    posix.Set(L"/x/made/file", File());
    posix.Set(L"/x/moved", Folder(L"/r/old"));
    posix.Remove(L"/x/gone");
    ExpectViews(posix, {
                           {L"/x", State::kUntouched, L""},
                           {L"/x/other/deep", State::kUntouched, L""},
                           {L"/x/made", State::kNode, L""},
                           {L"/x/made/file", State::kNode, L""},
                           {L"/x/made/file/below", State::kNothing, L""},
                           {L"/x/made/missing", State::kNothing, L""},
                           {L"/x/Made", State::kUntouched, L""},
                           {L"/x/moved", State::kNode, L"/r/old"},
                           {L"/x/moved/a/b", State::kBelowOrigin, L"/r/old/a/b"},
                           {L"/x/gone", State::kNothing, L""},
                           {L"/x/gone/below", State::kNothing, L""},
                       });
  }
  {
    Overlay windows(trace, PathStyle::Windows());
    windows.Set(L"C:\\x\\Made", Folder());
    windows.Set(L"C:\\x\\moved", Folder(L"D:\\old"));
    windows.Remove(L"C:\\x\\gone");
    ExpectViews(windows, {
                             {L"c:\\X", State::kUntouched, L""},
                             {L"C:\\x\\made", State::kNode, L""},
                             {L"C:\\X\\MADE\\missing", State::kNothing, L""},
                             {L"D:\\x\\made", State::kUntouched, L""},
                             {L"C:\\x\\Moved\\a", State::kBelowOrigin, L"D:\\old\\a"},
                             {L"C:\\x\\GONE", State::kNothing, L""},
                         });
  }
}

TEST(OverlayRecord, ChildrenTouchesRemoveAndMove) {
  Trace trace;
  Overlay overlay(trace, PathStyle::Windows());
  overlay.Set(L"C:\\x\\a", Folder());
  overlay.Set(L"C:\\x\\a\\f", File());
  overlay.Set(L"C:\\x\\a\\sub", Folder());
  overlay.Set(L"C:\\x\\a\\sub\\deep", File());

  std::vector<std::wstring> names;
  for (const auto& [key, node] : overlay.Children(L"c:\\x\\A")) names.push_back(key);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"c:\\x\\A\\f", L"c:\\x\\A\\sub"}));
  EXPECT_TRUE(overlay.Touches(L"C:\\x"));          // something below
  EXPECT_TRUE(overlay.Touches(L"C:\\x\\a\\new"));  // something above
  EXPECT_FALSE(overlay.Touches(L"C:\\y"));

  // A move takes everything below along; the old name is gone.
  overlay.Move(L"C:\\x\\a", L"C:\\x\\b", EntryKind::kFolder, L"");
  EXPECT_EQ(overlay.Lookup(L"C:\\x\\b\\sub\\deep").state, State::kNode);
  EXPECT_EQ(overlay.Lookup(L"C:\\x\\a").state, State::kNothing);
  EXPECT_EQ(overlay.Lookup(L"C:\\x\\a\\sub").state, State::kNothing);
  // A real entry moved reads as its origin, and what is below it as below the origin.
  overlay.Move(L"C:\\r\\real", L"C:\\x\\c", EntryKind::kFolder, L"C:\\r\\real");
  EXPECT_EQ(overlay.Lookup(L"C:\\x\\c\\in").real, L"C:\\r\\real\\in");
  // Onto its own name spelled anew (where names fold case), the entry stays, under the new spelling.
  overlay.Move(L"C:\\x\\b", L"C:\\x\\B", EntryKind::kFolder, L"");
  EXPECT_EQ(overlay.Lookup(L"C:\\x\\b").state, State::kNode);
  EXPECT_EQ(overlay.Lookup(L"C:\\x\\b\\f").state, State::kNode);
  names.clear();
  for (const auto& [key, node] : overlay.Children(L"C:\\x")) names.push_back(key);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"C:\\x\\a", L"C:\\x\\B", L"C:\\x\\c"}));
  // A removal takes everything below; nothing is touched below a name that is gone.
  overlay.Remove(L"C:\\x\\B");
  EXPECT_EQ(overlay.Lookup(L"C:\\x\\b\\sub").state, State::kNothing);
  EXPECT_TRUE(overlay.Children(L"C:\\x\\b").empty());
}

TEST(OverlayRecord, AStepFromAPositionTheRecordChangedSinceIsFoundAgain) {
  Trace trace;
  Overlay overlay(trace, PathStyle::Posix());
  overlay.Set(L"/x/a", Folder());
  const Overlay::Position folder = overlay.Find(L"/x/a");
  overlay.Remove(L"/x/a");
  EXPECT_EQ(overlay.Step(folder, L"/x/a", L"/x/a/b").view.state, State::kNothing);
  // A level made through its folder's position reads as made, found or stepped into.
  const Overlay::Position fresh = overlay.Find(L"/y");
  const Overlay::Position made = overlay.Set(fresh, L"/y", Folder());
  const Overlay::Position inside = overlay.Set(made, L"/y/z", Folder());
  EXPECT_EQ(inside.view.state, State::kNode);
  EXPECT_EQ(overlay.Lookup(L"/y/z").state, State::kNode);
  EXPECT_EQ(overlay.Step(inside, L"/y/z", L"/y/z/w").view.state, State::kNothing);
  EXPECT_EQ(overlay.Lookup(L"/y/z/w").state, State::kNothing);
}

}  // namespace
}  // namespace korvo::testing
