// Linux: keeps a test program that runs the real POSIX layer as root from writing
// anywhere but its own scratch folders. Landlock confines the program and all it
// starts; an unconfined parent process does for it what Landlock forbids to a
// confined one (mounting), removes the scratch folders and restores what a test
// may have switched off for a while (fs.protected_hardlinks).
//
// A confined program calls mount() and umount2() as usual: this file defines both,
// and they go through the parent, which mounts only beneath a scratch folder.
#pragma once

#include <filesystem>
#include <vector>

namespace korvo::testing {

/// Makes a fresh scratch folder in the temporary folder (TMPDIR then names it) and
/// another on /dev/shm when that is a second file system, then forks. The child
/// returns, able to write only beneath those folders, to /dev/null, to
/// fs.protected_hardlinks and beneath each of `alsoWritable`; the parent serves its
/// mounts, waits for it, cleans up and ends the program with the child's status.
/// Ends the program with a message when it runs as root and cannot be confined.
void ConfineToScratch(const std::vector<std::filesystem::path>& alsoWritable = {});

/// True when ConfineToScratch confined this program.
bool Confined();

/// A folder this program may write in on another file system than the temporary
/// folder: the scratch folder on /dev/shm, or /dev/shm itself when none was made.
const std::filesystem::path& SecondFileSystemScratch();

}  // namespace korvo::testing
