// Linux: Landlock confinement of the test programs that run as root (see the header).
#include "confine_posix.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// Newer than the headers of some systems.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace korvo::testing {
namespace {

namespace fs = std::filesystem;

// Every right that changes the file system. Reading and running stay open to all.
constexpr std::uint64_t kFolderWrites =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REFER;
constexpr std::uint64_t kFileWrites = LANDLOCK_ACCESS_FS_WRITE_FILE;
constexpr int kNeededAbi = 2;  // the first that lets a file move between folders (REFER)
constexpr int kTruncateAbi = 3;

const char kHardLinkSetting[] = "/proc/sys/fs/protected_hardlinks";

struct State {
  std::vector<fs::path> scratch;  // the temporary folder's, then /dev/shm's when there is one
  fs::path second = "/dev/shm";
  int channel = -1;  // the child's end of the parent's mount service
};

State& TheState() {
  static State state;
  return state;
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "cannot confine this test program to its scratch folder: %s\n", why.c_str());
  std::fflush(stderr);
  _exit(1);
}

fs::path MakeScratch(const fs::path& in) {
  std::string pattern = (in / "korvo-confined-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  // Open to all like /tmp: tests switch to other users that write there too.
  chmod(pattern.c_str(), 01777);
  return fs::canonical(pattern);
}

// ---- Landlock (the child) ----

long CreateRuleset(const landlock_ruleset_attr* attributes, std::size_t size, std::uint32_t flags) {
  return syscall(SYS_landlock_create_ruleset, attributes, size, flags);
}

void Allow(int ruleset, const fs::path& path, std::uint64_t folderAccess, std::uint64_t fileAccess) {
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) Fail(path.string() + ": " + std::strerror(errno));
  struct stat info {};
  fstat(fd, &info);
  landlock_path_beneath_attr rule{};
  rule.allowed_access = S_ISDIR(info.st_mode) ? folderAccess : fileAccess;
  rule.parent_fd = fd;
  if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
    Fail("rule for " + path.string() + ": " + std::strerror(errno));
  }
  close(fd);
}

void Restrict(int abi, const std::vector<fs::path>& writable) {
  std::uint64_t folderAccess = kFolderWrites;
  std::uint64_t fileAccess = kFileWrites;
  if (abi >= kTruncateAbi) {
    folderAccess |= LANDLOCK_ACCESS_FS_TRUNCATE;
    fileAccess |= LANDLOCK_ACCESS_FS_TRUNCATE;
  }
  landlock_ruleset_attr attributes{};
  attributes.handled_access_fs = folderAccess;
  const long ruleset = CreateRuleset(&attributes, sizeof attributes, 0);
  if (ruleset < 0) Fail(std::string("landlock_create_ruleset: ") + std::strerror(errno));
  for (const auto& path : writable) Allow(static_cast<int>(ruleset), path, folderAccess, fileAccess);
  // Root holds CAP_SYS_ADMIN and needs no "no new privileges"; anyone else does.
  if (syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
    if (errno != EPERM || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
      Fail(std::string("landlock_restrict_self: ") + std::strerror(errno));
    }
  }
  close(static_cast<int>(ruleset));
}

// ---- The mount service (the parent) ----

enum Operation : std::uint32_t { kMount = 1, kUnmount = 2 };

// A request: this header, then source, target, type and data, each ended by NUL.
struct RequestHeader {
  std::uint32_t operation;
  std::uint32_t present;  // bit i: the i-th text was given (a null pointer otherwise)
  std::uint64_t flags;
};

constexpr std::size_t kTexts = 4;

bool Beneath(const std::string& path, const std::vector<fs::path>& roots) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return false;
  const std::string full = resolved;
  for (const auto& root : roots) {
    if (full.rfind(root.string() + "/", 0) == 0) return true;
  }
  return false;
}

// The errno of the request, 0 when it was done. Only file systems of no consequence
// (tmpfs, or a folder of the scratch folder bound elsewhere in it) go only beneath a
// scratch folder: a bind mount of anything else would open it to writing.
int Serve(const char* message, std::size_t size, const std::vector<fs::path>& roots) {
  RequestHeader header{};
  if (size < sizeof header) return EINVAL;
  std::memcpy(&header, message, sizeof header);
  const char* texts[kTexts] = {};
  std::size_t at = sizeof header;
  for (std::size_t i = 0; i < kTexts; ++i) {
    const void* end = std::memchr(message + at, '\0', size - at);
    if (end == nullptr) return EINVAL;
    if ((header.present & (1U << i)) != 0) texts[i] = message + at;
    at = static_cast<std::size_t>(static_cast<const char*>(end) - message) + 1;
  }
  const auto [source, target, type, data] = texts;
  if (target == nullptr || !Beneath(target, roots)) return EPERM;
  if (header.operation == kUnmount) {
    return umount2(target, static_cast<int>(header.flags)) == 0 ? 0 : errno;
  }
  if (header.operation != kMount) return EINVAL;
  const unsigned long flags = header.flags;
  if ((flags & MS_MOVE) != 0) return EPERM;
  if ((flags & MS_BIND) != 0 && (source == nullptr || !Beneath(source, roots))) return EPERM;
  if ((flags & (MS_BIND | MS_REMOUNT)) == 0 && (type == nullptr || std::strcmp(type, "tmpfs") != 0)) return EPERM;
  return syscall(SYS_mount, source, target, type, flags, data) == 0 ? 0 : errno;
}

// Mount points beneath the scratch folders that a test left behind, deepest first.
std::vector<std::string> LeftMounts(const std::vector<fs::path>& roots) {
  std::vector<std::string> found;
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    std::size_t from = 0;
    for (int field = 0; field < 4 && from != std::string::npos; ++field) from = line.find(' ', from + 1);
    if (from == std::string::npos) continue;
    std::string escaped = line.substr(from + 1, line.find(' ', from + 1) - from - 1);
    std::string point;  // "\040" and the like are octal escapes
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] == '\\' && i + 3 < escaped.size()) {
        point += static_cast<char>(std::stoi(escaped.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        point += escaped[i];
      }
    }
    for (const auto& root : roots) {
      if (point.rfind(root.string() + "/", 0) == 0) found.insert(found.begin(), point);
    }
  }
  return found;
}

std::string ReadSetting(const char* path) {
  std::ifstream in(path);
  std::string value;
  std::getline(in, value);
  return value;
}

pid_t theChild = 0;

void PassOn(int number) { kill(theChild, number); }

[[noreturn]] void ServeUntilTheChildEnds(pid_t child, int channel, const std::vector<fs::path>& roots) {
  theChild = child;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(number, PassOn);
  const std::string hardLinks = ReadSetting(kHardLinkSetting);
  std::vector<char> message(sizeof(RequestHeader) + kTexts * (PATH_MAX + 1));
  int status = 0;
  pollfd wait{channel, POLLIN, 0};
  for (;;) {
    if (poll(&wait, 1, 100) > 0) {
      if ((wait.revents & POLLIN) != 0) {
        const ssize_t size = recv(channel, message.data(), message.size(), 0);
        if (size > 0) {
          const int result = Serve(message.data(), static_cast<std::size_t>(size), roots);
          send(channel, &result, sizeof result, MSG_NOSIGNAL);
        }
      } else {
        wait.fd = -1;  // the child has closed its end; poll now only waits
      }
    }
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
  }
  for (const auto& point : LeftMounts(roots)) umount2(point.c_str(), MNT_DETACH);
  for (const auto& root : roots) {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  if (!hardLinks.empty() && ReadSetting(kHardLinkSetting) != hardLinks) {
    std::ofstream(kHardLinkSetting) << hardLinks << "\n";
  }
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// ---- The child's side of the service ----

std::string Absolute(const char* path) {
  if (path == nullptr || path[0] == '/') return path == nullptr ? std::string() : std::string(path);
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) return path;
  return std::string(here) + "/" + path;
}

int Ask(Operation operation, unsigned long flags, const char* source, const char* target, const char* type,
        const char* data) {
  RequestHeader header{operation, 0, flags};
  const std::string texts[kTexts] = {(flags & MS_BIND) != 0 ? Absolute(source)
                                     : source == nullptr    ? ""
                                                            : source,
                                     Absolute(target), type == nullptr ? "" : type, data == nullptr ? "" : data};
  const char* given[kTexts] = {source, target, type, data};
  std::string message(reinterpret_cast<const char*>(&header), sizeof header);
  for (std::size_t i = 0; i < kTexts; ++i) {
    if (given[i] != nullptr) header.present |= 1U << i;
    message += texts[i];
    message += '\0';
  }
  std::memcpy(message.data(), &header, sizeof header);
  int result = EIO;
  if (send(TheState().channel, message.data(), message.size(), MSG_NOSIGNAL) < 0 ||
      recv(TheState().channel, &result, sizeof result, 0) != static_cast<ssize_t>(sizeof result)) {
    result = EIO;
  }
  if (result == 0) return 0;
  errno = result;
  return -1;
}

}  // namespace

void ConfineToScratch(const std::vector<fs::path>& alsoWritable) {
  State& state = TheState();
  const long abi = CreateRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < kNeededAbi) {
    const std::string why = abi < 0 ? std::string("Landlock: ") + std::strerror(errno)
                                    : "Landlock ABI " + std::to_string(abi) + " cannot move files between folders";
    if (geteuid() == 0) Fail(why + " (a test run as root must not touch the machine)");
    std::fprintf(stderr, "warning: running unconfined (%s); only root runs must be confined\n", why.c_str());
    return;
  }
  const fs::path scratch = MakeScratch(fs::temp_directory_path());
  if (scratch.empty()) Fail(std::string("no scratch folder: ") + std::strerror(errno));
  state.scratch = {scratch};
  struct stat here {
  }, shm{};
  if (stat(scratch.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
      shm.st_dev != here.st_dev) {
    if (fs::path second = MakeScratch("/dev/shm"); !second.empty()) {
      state.scratch.push_back(second);
      state.second = second;
    }
  }
  setenv("TMPDIR", scratch.c_str(), 1);

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    Fail(std::string("socketpair: ") + std::strerror(errno));
  }
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) Fail(std::string("fork: ") + std::strerror(errno));
  if (child > 0) {
    close(ends[1]);
    ServeUntilTheChildEnds(child, ends[0], state.scratch);
  }
  close(ends[0]);
  state.channel = ends[1];
  // The child must not outlive a parent that was killed (a test runner's time limit).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);

  std::vector<fs::path> writable = state.scratch;
  writable.emplace_back("/dev/null");
  // Hard-link tests switch the kernel's protection off for a while; the parent restores it.
  if (access(kHardLinkSetting, F_OK) == 0) writable.emplace_back(kHardLinkSetting);
  writable.insert(writable.end(), alsoWritable.begin(), alsoWritable.end());
  Restrict(static_cast<int>(abi), writable);
}

bool Confined() { return TheState().channel >= 0; }

const fs::path& SecondFileSystemScratch() { return TheState().second; }

}  // namespace korvo::testing

// A confined program cannot mount: these stand in for the C library's functions
// and ask the unconfined parent, which mounts only beneath the scratch folders.
extern "C" int mount(const char* source, const char* target, const char* type, unsigned long flags,
                     const void* data) noexcept {
  using namespace korvo::testing;
  if (TheState().channel < 0) return static_cast<int>(syscall(SYS_mount, source, target, type, flags, data));
  return Ask(kMount, flags, source, target, type, static_cast<const char*>(data));
}

extern "C" int umount2(const char* target, int flags) noexcept {
  using namespace korvo::testing;
  if (TheState().channel < 0) return static_cast<int>(syscall(SYS_umount2, target, flags));
  return Ask(kUnmount, static_cast<unsigned long>(flags), nullptr, target, nullptr, nullptr);
}

extern "C" int umount(const char* target) noexcept { return umount2(target, 0); }
