// The real layer as a dry run sees it: its questions only. Each view keeps the layer's object
// to itself and hands out none of its changing calls, so nothing built on a view can change
// the disk or the registry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/registry.h"
#include "platform/shared/file_rules.h"

namespace korvo {

/// The questions of a layer's disk.
class DiskReads {
 public:
  explicit DiskReads(std::unique_ptr<Disk> disk) : disk_(std::move(disk)) {}
  /// As Disk::Reach.
  std::unique_ptr<Place> Reach(const std::wstring& path) { return disk_->Reach(path); }
  /// As Disk::Look.
  void Look(Place& place, LookAt how) { disk_->Look(place, how); }
  /// As Disk::List.
  Outcome List(Place& pattern, EntryKind kind, Places& matches) { return disk_->List(pattern, kind, matches); }
  /// As Disk::ReadAttributes.
  std::optional<std::int32_t> ReadAttributes(Place& place) { return disk_->ReadAttributes(place); }
  /// As Disk::MakeItem: an item only reads.
  std::unique_ptr<PlacedItem> MakeItem(Place& place) { return disk_->MakeItem(place); }
  /// As Disk::FileVersion.
  std::wstring FileVersion(Place& file, const std::wstring& path) { return disk_->FileVersion(file, path); }

 private:
  std::unique_ptr<Disk> disk_;
};

/// The questions of a layer's registry store.
class RegistryReads {
 public:
  explicit RegistryReads(std::unique_ptr<RegistryStore> store) : store_(std::move(store)) {}
  /// As RegistryStore::Read.
  std::optional<RegistryData> Read(const std::wstring& name, const RegistryName& parsed) {
    return store_->Read(name, parsed);
  }

 private:
  std::unique_ptr<RegistryStore> store_;
};

/// The questions of a layer's shell.
struct ShellReads {
  std::function<std::wstring(const std::wstring&)> specialFolderPath;
  std::function<std::optional<std::wstring>(const std::wstring&)> findAssociatedProgram;
};

/// How a dry run reaches the real layer: fresh views per command, as the real objects are.
struct RealLayer {
  std::function<std::unique_ptr<DiskReads>()> disk;
  std::function<std::unique_ptr<RegistryReads>()> registry;
  ShellReads shell;
};

}  // namespace korvo
