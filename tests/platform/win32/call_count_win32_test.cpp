// Under Wine every file call is a round trip to the server, so the layer must not
// make more of them than the answer needs. The test program's own import table is
// pointed at counting stand-ins, which the layer (linked into it) then calls.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "import_slot_win32.h"
#include "layer.h"
#include "platform/win32/windows_api.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

enum Call { kAttributeQuery, kSearch, kCreateFolder, kRemoveFolder, kDeleteFile, kMove, kCallKinds };
std::array<int, kCallKinds> counted{};

template <Call call, typename Function>
struct Stand;
template <Call call, typename Result, typename... Arguments>
struct Stand<call, Result(WINAPI*)(Arguments...)> {
  static inline Result(WINAPI* real)(Arguments...) = nullptr;
  static Result WINAPI Count(Arguments... arguments) {
    ++counted[call];
    return real(arguments...);
  }
};

// Counts the layer's file calls while it lives; the real functions come back after.
class CountedCalls {
 public:
  CountedCalls() {
    Hook<kAttributeQuery>("GetFileAttributesW", &GetFileAttributesW);
    Hook<kSearch>("FindFirstFileExW", &FindFirstFileExW);
    Hook<kCreateFolder>("CreateDirectoryW", &CreateDirectoryW);
    Hook<kRemoveFolder>("RemoveDirectoryW", &RemoveDirectoryW);
    Hook<kDeleteFile>("DeleteFileW", &DeleteFileW);
    Hook<kMove>("MoveFileExW", &MoveFileExW);
    counted.fill(0);
  }
  ~CountedCalls() {
    for (const auto& [slot, real] : hooked_) WriteSlot(slot, real);
  }
  CountedCalls(const CountedCalls&) = delete;
  CountedCalls& operator=(const CountedCalls&) = delete;

  /// The calls of each kind since the last Take, as "query search create remove delete move".
  static std::array<int, kCallKinds> Take() {
    const auto taken = counted;
    counted.fill(0);
    return taken;
  }

 private:
  template <Call call, typename Function>
  void Hook(const char* name, Function function) {
    void** slot = ImportSlot(name);
    ASSERT_NE(slot, nullptr) << name << " is not imported from kernel32";
    Stand<call, Function>::real = function;
    hooked_.push_back({slot, *slot});
    WriteSlot(slot, reinterpret_cast<void*>(&Stand<call, Function>::Count));
  }
  std::vector<std::pair<void**, void*>> hooked_;
};

using Calls = std::array<int, kCallKinds>;

class Win32CallCountTest : public ::testing::Test {
 protected:
  std::unique_ptr<Platform> layer = CreateLayer();
  std::unique_ptr<FileSystem> fs = layer->CreateFileSystem();
  ScopedFolder folder;
};

// Calls: attribute queries, searches, folders created, folders removed, files deleted, moves.
TEST_F(Win32CallCountTest, NamedDeletesQueryTheNameAndSearchOnlyWhatTheyEmpty) {
  folder.MakeFile(L"a.txt");
  folder.MakeFile(L"ro.txt");
  SetFileAttributesW(folder.Path(L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  folder.MakeFolder(L"empty");
  folder.MakeFile(L"full\\x.txt");
  folder.MakeFile(L"w1.tmp");
  folder.MakeFile(L"w2.tmp");
  struct Case {
    const char* title;
    std::function<void()> run;
    Calls calls;
  };
  const Case cases[] = {
      {"one named file", [&] { fs->DeleteFile(folder.Path(L"a.txt"), true); }, {1, 0, 0, 0, 1, 0}},
      {"a read-only named file", [&] { fs->DeleteFile(folder.Path(L"ro.txt"), true); }, {1, 0, 0, 0, 1, 0}},
      {"a missing named file",
       [&] { EXPECT_ANY_THROW(fs->DeleteFile(folder.Path(L"none.txt"), true)); },
       {1, 0, 0, 0, 0, 0}},
      {"a wildcard", [&] { fs->DeleteFile(folder.Path(L"w*.tmp"), true); }, {0, 1, 0, 0, 2, 0}},
      // An empty folder is removed without a listing; a full one refuses the first removal.
      {"an empty named folder", [&] { fs->DeleteFolder(folder.Path(L"empty"), true); }, {1, 0, 0, 1, 0, 0}},
      {"a folder with a file", [&] { fs->DeleteFolder(folder.Path(L"full"), true); }, {1, 1, 0, 2, 1, 0}},
  };
  CountedCalls counting;
  for (const auto& c : cases) {
    c.run();
    EXPECT_EQ(CountedCalls::Take(), c.calls) << c.title;
  }
  EXPECT_FALSE(folder.Exists(L"a.txt") || folder.Exists(L"ro.txt") || folder.Exists(L"w1.tmp") ||
               folder.Exists(L"empty") || folder.Exists(L"full"));
}

// Folder making, as /mkdir makes a path: the deepest level is made first, and only when that
// fails for a missing level above is the path walked: each level asked once and made when
// missing, and every level below one made only made. A path that climbs ("..", or a level of
// dots and blanks) is walked from the start. Paths are relative, so the levels above the
// scratch folder cost nothing.
TEST_F(Win32CallCountTest, MakeFoldersMakesTheDeepestFirstAndAsksEachLevelOnceOnlyWhenThatFails) {
  folder.MakeFolder(L"have");
  folder.MakeFile(L"file");
  struct Case {
    const char* title;
    std::wstring path;
    std::size_t unmade;
    Calls calls;
  };
  const Case cases[] = {
      {"a new folder: only made", L"have\\new\\", 0, {0, 0, 1, 0, 0, 0}},
      {"an existing folder: made, refused, then asked", L"have\\", 0, {1, 0, 1, 0, 0, 0}},
      {"a file of the name: made, asked, then made and asked again", L"file\\", 1, {2, 0, 2, 0, 0, 0}},
      {"three new levels below one there", L"have\\a\\b\\c\\", 0, {2, 0, 4, 0, 0, 0}},
      {"a missing level above: asked and made, the one below only made", L"gone\\below\\", 0, {1, 0, 3, 0, 0, 0}},
      {"a level climbed out of: walked from the start", L"up\\..\\have\\made\\", 0, {3, 0, 2, 0, 0, 0}},
      {"a climb back into a level made", L"x\\..\\x\\y\\", 0, {3, 0, 2, 0, 0, 0}},
  };
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Native());
  for (const auto& c : cases) {
    CountedCalls counting;
    const FoldersMade made = fs->MakeFolders(c.path);
    EXPECT_EQ(made.unmade, c.unmade) << c.title;
    EXPECT_EQ(CountedCalls::Take(), c.calls) << c.title;
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(folder.Exists(L"have\\new"));
  EXPECT_TRUE(folder.Exists(L"have\\a\\b\\c"));
  EXPECT_TRUE(folder.Exists(L"gone\\below"));
  EXPECT_TRUE(folder.Exists(L"have\\made"));
  EXPECT_TRUE(folder.Exists(L"x\\y"));
}

TEST_F(Win32CallCountTest, RepeatedExistenceQuestionsAreAskedOnceUntilSomethingChanges) {
  folder.MakeFile(L"a.txt");
  folder.MakeFolder(L"dir");
  CountedCalls counting;
  // As /move asks: a file? a folder? and the same again before it moves anything.
  EXPECT_TRUE(fs->KindOf(folder.Path(L"a.txt")) == EntryKind::kFile);
  EXPECT_FALSE(fs->FolderExists(folder.Path(L"a.txt")));
  EXPECT_FALSE(fs->KindOf(folder.Path(L"b.txt")) == EntryKind::kFile);
  EXPECT_FALSE(fs->FolderExists(folder.Path(L"b.txt")));
  EXPECT_TRUE(fs->KindOf(folder.Path(L"a.txt")) == EntryKind::kFile);
  EXPECT_EQ(CountedCalls::Take(), (Calls{2, 0, 0, 0, 0, 0}));
  // A move forgets every answer: both names are asked afresh.
  fs->MoveFile(folder.Path(L"a.txt"), folder.Path(L"b.txt"));
  EXPECT_FALSE(fs->KindOf(folder.Path(L"a.txt")) == EntryKind::kFile);
  EXPECT_TRUE(fs->KindOf(folder.Path(L"b.txt")) == EntryKind::kFile);
  EXPECT_EQ(CountedCalls::Take(), (Calls{2, 0, 0, 0, 0, 1}));
  // So does a folder item's move.
  EXPECT_TRUE(fs->FolderExists(folder.Path(L"dir")));
  fs->GetFolder(folder.Path(L"dir"))->Move(folder.Path(L"moved"));
  EXPECT_FALSE(fs->FolderExists(folder.Path(L"dir")));
  EXPECT_TRUE(fs->FolderExists(folder.Path(L"moved")));
  EXPECT_EQ(CountedCalls::Take(), (Calls{3, 0, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace korvo::testing
