// The in-memory double mirrored onto the contract tests' folders.
#pragma once

#include <memory>

#include "memory_platform.h"

namespace korvo::testing {

/// The one double every mirrored layer runs on (its registry outlives a layer, as a real one does).
MemoryPlatform& SharedMemoryPlatform();
/// Replaces the double's files and folders with what the test folders hold.
void LoadMirror();
/// Makes the test folders hold what the double's files and folders are.
void StoreMirror();
/// A path the double gives, in the form the host's layer gives it ("/" on POSIX).
std::wstring HostPath(const std::wstring& path);
/// A platform whose every call runs on the double between a load and a store.
std::unique_ptr<Platform> CreateMirrorPlatform();

}  // namespace korvo::testing
