// The floor of the whole-process rows of scripts/bench: the system calls korvo
// makes for a row's workload, in korvo's order, and nothing else (no command
// line to split, no path rules, no tracing). Its time is what the kernel's share
// of the row costs plus a C program's start; korvo's time over it is what korvo
// itself adds. Each mode copies what `strace -f` shows korvo doing on the row's
// command line; when korvo's calls change, the mode changes with them.
//
//   korvo_floor mkdir PARENT COUNT  row 2: COUNT commands `/mkdir PARENT\dNNNN`. Each one
//       opens PARENT as a bare path (openat O_PATH|O_DIRECTORY|O_NOFOLLOW; the first finds
//       nothing, makes it with mkdirat and opens it again), makes the level in it (mkdirat)
//       and closes it: 3 calls a command.
//   korvo_floor rmdir NAME  row 3: `/rmdir NAME`. The folder holding NAME opened as a
//       path, NAME looked at (newfstatat) and its mount asked (statx); then for every
//       folder, depth first: openat, fstat, statx of the mount (a mount inside the tree is
//       not emptied), the listing read through a copy of the descriptor (fcntl
//       F_DUPFD_CLOEXEC, then fdopendir's fstat, F_GETFL and F_SETFD, getdents64, close),
//       its files unlinked in inode order, its subfolders entered last listed first,
//       then closed and removed (unlinkat AT_REMOVEDIR).
//   korvo_floor del FOLDER SUFFIX  row 4: `/del FOLDER\*SUFFIX`. FOLDER reached in one
//       openat2 that refuses links, opened for reading, listed as above, then each listed
//       file whose name ends in SUFFIX unlinked in listing order.
//   korvo_floor size NAME OUTPUT  row 5: `/finfo NAME } OUTPUT`. NAME opened as a path and
//       looked at, then every folder below it walked as in rmdir, but following the top,
//       with no mount asked and one newfstatat per file for its size; the total written
//       as korvo writes every file: a new temporary file (O_CREAT|O_EXCL), write, fsync,
//       close, renameat over OUTPUT, fsync of the folder. Left out: korvo's one-time
//       look-ups for the report's other fields (the locale's date format, the type name
//       through GIO, the attributes), which do not grow with the tree.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static void Fail(const char* what) {
  perror(what);
  exit(1);
}

// A listing keeps its names in one buffer, each entry an offset into it: a few
// allocations a folder rather than one a name, so the floor adds as little work
// of its own as it can.
struct Entry {
  ino_t inode;
  size_t name;
};

struct Listing {
  char* names;
  size_t namesUsed, namesSize;
  struct Entry* files;
  size_t fileCount, fileSize;
  size_t* folders;
  size_t folderCount, folderSize;
  uint64_t bytes;
};

static void* Reserve(void* items, size_t* size, size_t needed, size_t item) {
  if (needed <= *size) return items;
  size_t grown = *size == 0 ? 256 : *size;
  while (grown < needed) grown *= 2;
  items = realloc(items, grown * item);
  if (items == NULL) Fail("realloc");
  *size = grown;
  return items;
}

static size_t AddName(struct Listing* listing, const char* name) {
  const size_t length = strlen(name) + 1;
  listing->names = Reserve(listing->names, &listing->namesSize, listing->namesUsed + length, 1);
  memcpy(listing->names + listing->namesUsed, name, length);
  listing->namesUsed += length;
  return listing->namesUsed - length;
}

// The whole listing is read before anything in it is acted on, through a copy of
// the descriptor (closing the stream closes the copy only).
static void Read(int fd, int sizes, struct Listing* listing) {
  listing->namesUsed = listing->fileCount = listing->folderCount = 0;
  listing->bytes = 0;
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* stream = copy < 0 ? NULL : fdopendir(copy);
  if (stream == NULL) Fail("fdopendir");
  for (;;) {
    errno = 0;
    const struct dirent* entry = readdir(stream);
    if (entry == NULL) {
      if (errno != 0) Fail("readdir");
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    int folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || (sizes && entry->d_type == DT_REG)) {
      struct stat info;
      if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) Fail(name);
      folder = S_ISDIR(info.st_mode);
      if (S_ISREG(info.st_mode)) listing->bytes += (uint64_t)info.st_size;
    }
    const size_t at = AddName(listing, name);
    if (folder) {
      listing->folders = Reserve(listing->folders, &listing->folderSize, listing->folderCount + 1, sizeof(size_t));
      listing->folders[listing->folderCount++] = at;
    } else {
      listing->files = Reserve(listing->files, &listing->fileSize, listing->fileCount + 1, sizeof(struct Entry));
      listing->files[listing->fileCount++] = (struct Entry){entry->d_ino, at};
    }
  }
  closedir(stream);
}

static void Release(struct Listing* listing) {
  free(listing->names);
  free(listing->files);
  free(listing->folders);
}

// Shell sort by inode: no comparison through a function pointer, no memory.
static void SortByInode(struct Entry* entries, size_t count) {
  static const size_t kGaps[] = {701, 301, 132, 57, 23, 10, 4, 1};
  for (size_t g = 0; g < sizeof kGaps / sizeof kGaps[0]; ++g) {
    const size_t gap = kGaps[g];
    for (size_t i = gap; i < count; ++i) {
      const struct Entry moved = entries[i];
      size_t j = i;
      for (; j >= gap && entries[j - gap].inode > moved.inode; j -= gap) entries[j] = entries[j - gap];
      entries[j] = moved;
    }
  }
}

static uint64_t MountOf(int fd) {
  struct statx info;
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &info) != 0) Fail("statx");
  return info.stx_mnt_id;
}

// Deep enough for the bench's trees; a deeper one is refused rather than walked wrongly.
enum { kDepth = 32 };

// One folder and everything below it; removing, or adding up the files' sizes.
// `listings` holds one listing a depth, kept from one folder to the next.
static uint64_t Walk(int parentFd, const char* name, int removing, int follow, struct Listing* listings, size_t depth) {
  if (depth == kDepth) {
    errno = ELOOP;
    Fail(name);
  }
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) Fail(name);
  struct stat info;
  if (fstat(fd, &info) != 0) Fail("fstat");
  if (removing) MountOf(fd);
  struct Listing* listing = &listings[depth];
  Read(fd, !removing, listing);
  uint64_t bytes = listing->bytes;
  if (removing) {
    SortByInode(listing->files, listing->fileCount);
    for (size_t i = 0; i < listing->fileCount; ++i) {
      const char* file = listing->names + listing->files[i].name;
      if (unlinkat(fd, file, 0) != 0) Fail(file);
    }
  }
  for (size_t i = listing->folderCount; i > 0; --i) {
    bytes += Walk(fd, listing->names + listing->folders[i - 1], removing, 0, listings, depth + 1);
  }
  close(fd);
  if (removing && unlinkat(parentFd, name, AT_REMOVEDIR) != 0) Fail(name);
  return bytes;
}

static uint64_t WalkTree(int parentFd, const char* name, int removing, int follow) {
  struct Listing listings[kDepth] = {{0}};
  const uint64_t bytes = Walk(parentFd, name, removing, follow, listings, 0);
  for (size_t i = 0; i < kDepth; ++i) Release(&listings[i]);
  return bytes;
}

static void MakeFolders(const char* parent, long count) {
  for (long i = 0; i < count; ++i) {
    const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(AT_FDCWD, parent, flags);
    if (fd < 0 && errno == ENOENT) {
      if (mkdirat(AT_FDCWD, parent, 0777) != 0) Fail(parent);
      fd = openat(AT_FDCWD, parent, flags);
    }
    if (fd < 0) Fail(parent);
    char name[32];
    snprintf(name, sizeof name, "d%04ld", i);
    if (mkdirat(fd, name, 0777) != 0) Fail(name);
    close(fd);
  }
}

static void RemoveTree(const char* name) {
  const int base = openat(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat info;
  if (base < 0 || fstatat(base, name, &info, AT_SYMLINK_NOFOLLOW) != 0) Fail(name);
  MountOf(base);
  WalkTree(base, name, 1, 0);
  close(base);
}

static int EndsWith(const char* name, const char* suffix) {
  const size_t length = strlen(name);
  const size_t tail = strlen(suffix);
  return length >= tail && memcmp(name + length - tail, suffix, tail) == 0;
}

static void DeleteMatching(const char* folder, const char* suffix) {
  char path[4096];
  snprintf(path, sizeof path, "%s/", folder);
  struct open_how how = {.flags = O_RDONLY | O_CLOEXEC | O_PATH | O_DIRECTORY,
                         .resolve = RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS};
  int place = (int)syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
  // Where the call is missing (an older kernel, valgrind), korvo walks the path a
  // level at a time; the bench's folder is one level.
  if (place < 0 && errno == ENOSYS) place = openat(AT_FDCWD, folder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (place < 0) Fail(folder);
  const int listed = openat(place, ".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (listed < 0) Fail(folder);
  struct Listing listing = {0};
  Read(listed, 0, &listing);
  close(listed);
  for (size_t i = 0; i < listing.fileCount; ++i) {
    const char* name = listing.names + listing.files[i].name;
    if (EndsWith(name, suffix) && unlinkat(place, name, 0) != 0) Fail(name);
  }
  Release(&listing);
  close(place);
}

static void WriteSize(const char* name, const char* output) {
  const int base = openat(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int top = base < 0 ? -1 : openat(base, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_PATH);
  struct stat info;
  if (top < 0 || fstat(top, &info) != 0) Fail(name);
  const uint64_t bytes = WalkTree(top, ".", 0, 1);
  char text[32];
  const int length = snprintf(text, sizeof text, "%llu", (unsigned long long)bytes);
  const char* temporary = ".korvo-floor.tmp";
  const int file = openat(base, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (file < 0 || write(file, text, (size_t)length) != length || fsync(file) != 0) Fail(temporary);
  close(file);
  if (renameat(base, temporary, base, output) != 0) Fail(output);
  const int folder = openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || fsync(folder) != 0) Fail(".");
  close(folder);
  close(top);
  close(base);
}

int main(int argc, char** argv) {
  // korvo's first call: a full disk fails a write instead of ending the process.
  signal(SIGXFSZ, SIG_IGN);
  const char* mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "mkdir") == 0 && argc == 4) {
    MakeFolders(argv[2], strtol(argv[3], NULL, 10));
  } else if (strcmp(mode, "rmdir") == 0 && argc == 3) {
    RemoveTree(argv[2]);
  } else if (strcmp(mode, "del") == 0 && argc == 4) {
    DeleteMatching(argv[2], argv[3]);
  } else if (strcmp(mode, "size") == 0 && argc == 4) {
    WriteSize(argv[2], argv[3]);
  } else {
    fprintf(stderr, "usage: korvo_floor mkdir PARENT COUNT | rmdir NAME | del FOLDER SUFFIX | size NAME OUTPUT\n");
    return 2;
  }
  return 0;
}
