#!/usr/bin/env python3
"""korvo run where /proc is not mounted (a chroot during an installation, a minimal
container): /finfo into a new output file and onto an existing one, and /attr on files
and folders, take effect as they do with /proc, and the checks of a change in place still
refuse. The run happens in a mount namespace of its own whose /proc is an empty tmpfs,
confined to its scratch folder like every root test.

Usage: no_proc_posix_test.py path/to/korvo
"""
import ctypes
import os
import shutil
import stat
import subprocess
import sys
import tempfile

USER = 65534
CLONE_NEWNS = 0x00020000
MS_NOSUID, MS_NODEV, MS_NOEXEC, MS_REC, MS_PRIVATE = 0x2, 0x4, 0x8, 0x4000, 1 << 18

libc = ctypes.CDLL(None, use_errno=True)
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + (": " + detail if detail and not ok else ""))
    if not ok:
        failures.append(name)


def hide_proc():
    """A mount namespace of this process's own, where /proc is an empty tmpfs."""
    def call(result, what):
        if result != 0:
            sys.exit("no /proc: %s: %s" % (what, os.strerror(ctypes.get_errno())))

    call(libc.unshare(CLONE_NEWNS), "unshare")
    # Nothing mounted from here on reaches the machine's own mounts (and nothing is written to /run).
    call(libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None), "make the mounts private")
    call(libc.mount(b"none", b"/proc", b"tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, b"size=4k"), "cover /proc")
    if os.path.exists("/proc/self"):
        sys.exit("no /proc: /proc/self is still there")


def scene(base):
    d = tempfile.mkdtemp(prefix="korvo-noproc-", dir=base)
    os.chmod(d, 0o755)
    files = {"a.txt": "hello", "out2.txt": "earlier\r\n", "b.txt": "b", "c.txt": "c", "u/r": "root's"}
    os.makedirs(f"{d}/sub")
    os.makedirs(f"{d}/u")
    os.chown(f"{d}/u", USER, USER)
    for name, text in files.items():
        with open(f"{d}/{name}", "w") as f:
            f.write(text)
    os.chmod(f"{d}/c.txt", 0o444)
    return d


def attribute(path):
    try:
        return os.getxattr(path, "user.DOSATTRIB")
    except OSError:
        return None


def main():
    korvo = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        print("skipped: needs root (a mount namespace of its own)")
        return 0
    base = tempfile.mkdtemp(prefix="korvo-noproc-")
    os.chmod(base, 0o755)
    try:
        d = scene(base)
        lines = [
            f"/finfo {d}/a.txt }} {d}/out.txt",
            f"/finfo {d}/a.txt }}}} {d}/out2.txt",
            f"/attr [+rh] {d}/b.txt",
            f"/attr [+s] {d}/sub",
            f"/attr [-r] {d}/c.txt",
            f"/attr [+r] {d}/u/r",
        ]
        child = os.fork()
        if child == 0:
            hide_proc()
            sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stress"))
            from sandbox import confine
            confine([base, "/dev/null"], "no-proc test")
            result = subprocess.run([korvo] + "###".join(lines).split(" "), env={"KORVO_TRACE": f"{d}/trace.log"})
            os._exit(result.returncode)
        _, status = os.waitpid(child, 0)
        check("korvo ran and ended with 0", os.waitstatus_to_exitcode(status) == 0, str(status))

        trace = open(f"{d}/trace.log", encoding="utf-8", errors="replace").read() if os.path.exists(
            f"{d}/trace.log") else ""
        out = open(f"{d}/out.txt", newline="").read() if os.path.exists(f"{d}/out.txt") else ""
        fields = out.split("#")
        check("/finfo } wrote a whole record", out.endswith("#\r\n") and len(fields) == 12 and fields[2] == "a.txt"
              and fields[7] != "" and fields[8] == "5", repr(out))
        appended = open(f"{d}/out2.txt", newline="").read()
        check("/finfo }} appended a record", appended.startswith("earlier\r\n") and appended.count("\r\n") == 2,
              repr(appended))
        check("/attr [+rh]: read-only", os.stat(f"{d}/b.txt").st_mode & 0o222 == 0)
        check("/attr [+rh]: hidden", attribute(f"{d}/b.txt") == b"0x2", repr(attribute(f"{d}/b.txt")))
        check("/attr [+s] on a folder: system", attribute(f"{d}/sub") == b"0x4", repr(attribute(f"{d}/sub")))
        check("/attr [-r]: writable again", os.stat(f"{d}/c.txt").st_mode & stat.S_IWUSR != 0)
        check("/attr on root's file in the user's folder: refused",
              os.stat(f"{d}/u/r").st_mode & 0o222 != 0 and "file not owned by its folder's owner refused" in trace,
              trace)
        check("the trace notes nothing else", trace.count("note:") == 1 and "abandoned" not in trace, trace)
        print(f"{len(failures)} failed" if failures else "all passed", flush=True)
        return 1 if failures else 0
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
