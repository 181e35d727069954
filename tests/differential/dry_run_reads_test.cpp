// A dry run never reaches the real layer's changing calls: the POSIX layer's disk and registry
// store, each behind a spy that counts them, under a batch that would change everything it can.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/start_up.h"
#include "platform/dry_run/dry_run.h"
#include "platform/layer.h"
#include "platform/posix/platform_posix.h"
#include "scoped_folder.h"
#include "text/unicode.h"

namespace korvo::testing {
namespace {

namespace fs = std::filesystem;

int changingCalls = 0;

// The layer's disk, its changing calls counted and refused.
class SpyDisk : public Disk {
 public:
  SpyDisk() : disk_(CreateDisk()) {}
  std::unique_ptr<Place> Reach(const std::wstring& path) override { return disk_->Reach(path); }
  void Look(Place& place, LookAt how) override { disk_->Look(place, how); }
  Outcome List(Place& pattern, EntryKind kind, Places& matches) override { return disk_->List(pattern, kind, matches); }
  std::unique_ptr<Place> Inside(Place& folder, const std::wstring& name) override {
    return disk_->Inside(folder, name);
  }
  std::optional<std::int32_t> ReadAttributes(Place& place) override { return disk_->ReadAttributes(place); }
  std::unique_ptr<PlacedItem> MakeItem(Place& place) override { return disk_->MakeItem(place); }
  std::wstring FileVersion(Place& file, const std::wstring& path) override { return disk_->FileVersion(file, path); }

  Outcome RemoveFile(Place&, bool) override { return Refused(); }
  Outcome RemoveFolder(Place&, bool) override { return Refused(); }
  Outcome Move(Place&, Place&) override { return Refused(); }
  Outcome Replace(Place&, Place&) override { return Refused(); }
  Outcome MakeFolder(Place&) override { return Refused(); }
  Outcome WriteAttributes(Place&, std::int32_t) override { return Refused(); }
  std::unique_ptr<TextStream> OpenTextFile(const std::wstring& path, OpenMode, bool) override {
    ++changingCalls;
    throw Error(L"OpenTextFile", path, Reason::kAccessDenied);
  }

 private:
  static Outcome Refused() {
    ++changingCalls;
    return Outcome(Reason::kAccessDenied);
  }
  std::unique_ptr<Disk> disk_;
};

// The layer's registry store, its changing calls counted and refused.
class SpyStore : public RegistryStore {
 public:
  SpyStore() : store_(CreateRegistryStore()) {}
  std::optional<RegistryData> Read(const std::wstring& name, const RegistryName& parsed) override {
    return store_->Read(name, parsed);
  }
  void Write(const std::wstring& name, const RegistryName&, const RegistryData&) override {
    ++changingCalls;
    throw Error(L"RegWrite", name, Reason::kAccessDenied);
  }
  void Delete(const std::wstring& name, const RegistryName&) override {
    ++changingCalls;
    throw Error(L"RegDelete", name, Reason::kAccessDenied);
  }

 private:
  std::unique_ptr<RegistryStore> store_;
};

class Lines : public TraceOutput {
 public:
  explicit Lines(std::vector<std::string>& lines) : lines_(lines) {}
  UtcTime Now() override { return {}; }
  std::uint64_t ProcessId() override { return 1; }
  void AppendLine(std::string_view line) override { lines_.emplace_back(line); }

 private:
  std::vector<std::string>& lines_;
};

TEST(DryRunReads, NoChangingCallReachesTheLayer) {
  ScopedFolder folder;
  setenv("XDG_DATA_HOME", folder.Native(L"data").c_str(), 1);
  fs::create_directories(folder.Native(L"tree/Old/sub"));
  std::ofstream(folder.Native(L"tree/a.txt")) << "alpha";
  std::ofstream(folder.Native(L"tree/b.tmp")) << "b";
  std::ofstream(folder.Native(L"tree/Old/sub/deep.txt")) << "deep";
  // Absolute in the native form: a leading "\\" is taken off a command's paths.
  const std::wstring tree = folder.Native(L"tree").wstring();
  // Every command that changes something, and the reads that must see the changes.
  const std::wstring line = L"/mkdir " + tree + L"\\new\\deeper###/move " + tree + L"\\a.txt = " + tree +
                            L"\\new\\a.txt###/del " + tree + L"\\*.tmp###/rmdir " + tree + L"\\Old###/attr [+RH] " +
                            tree + L"\\new###/reg [+] HKCU\\Software\\korvo\\Count; 5; DWORD###/reg [-] " +
                            L"HKCU\\Software\\korvo\\Count###/finfo " + tree + L"\\new } " + tree + L"\\out.txt###" +
                            L"/finfo " + tree + L"\\out.txt }} " + tree + L"\\out.txt###/lnk destination=" + tree +
                            L"; name=app; path=C:\\app.exe; folder=links###/url destination=" + tree +
                            L"; name=site; path=https://example.org/###/move " + tree + L"\\new\\a.txt = " + tree +
                            L"\\out.txt";
  RealLayer real;
  real.disk = [] { return std::make_unique<DiskReads>(std::make_unique<SpyDisk>()); };
  real.registry = [] { return std::make_unique<RegistryReads>(std::make_unique<SpyStore>()); };
  real.shell.specialFolderPath = [](const std::wstring& name) { return SpecialFolderPath(name); };
  real.shell.findAssociatedProgram = [](const std::wstring& path) { return FindAssociatedProgram(path); };
  std::vector<std::string> trace;
  const std::string text = ToUtf8(line);
  auto platform = CreateDryRunPlatform(std::move(real), CreateSystem({text.c_str()}), std::make_unique<Lines>(trace));
  changingCalls = 0;
  StartUp(*platform);

  EXPECT_EQ(changingCalls, 0);
  std::string all;
  for (const auto& traced : trace) all += traced;
  // Every piece ran to its end over the record: the later ones saw what the earlier ones did.
  for (int piece = 1; piece <= 12; ++piece) {
    EXPECT_NE(all.find(" " + std::to_string(piece) + " /"), std::string::npos) << all;
  }
  EXPECT_EQ(all.find("abandoned"), std::string::npos) << all;
  const std::string native = folder.Native(L"tree").string();
  EXPECT_NE(all.find("would: replace " + native + "/new/a.txt -> " + native + "/out.txt"), std::string::npos) << all;
  EXPECT_TRUE(fs::exists(folder.Native(L"tree/a.txt")));
  EXPECT_FALSE(fs::exists(folder.Native(L"tree/new")));
  EXPECT_FALSE(fs::exists(folder.Native(L"data")));
}

}  // namespace
}  // namespace korvo::testing
