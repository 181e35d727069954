#!/usr/bin/env python3
"""korvo run as root over a folder another user owns: the user swaps a level of
a path for a link while korvo is held at a chosen system call (strace's
delay_enter), or plants one before it starts; root's files must come through.

Usage: races_posix_test.py path/to/korvo
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

USER = 65534
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + (": " + detail if detail and not ok else ""))
    if not ok:
        failures.append(name)


def scene(base):
    """Root's vault with a log, a folder the user owns."""
    d = tempfile.mkdtemp(prefix="korvo-race-", dir=base)
    os.chmod(d, 0o755)
    os.mkdir(f"{d}/vault", 0o755)
    with open(f"{d}/vault/app.log", "w") as f:
        f.write("secret")
    os.chmod(f"{d}/vault/app.log", 0o600)
    os.makedirs(f"{d}/u/dl")
    for p in (f"{d}/u", f"{d}/u/dl"):
        os.chown(p, USER, USER)
    return d


def user_link(target, at):
    os.symlink(target, at)
    os.lchown(at, USER, USER)


def held(korvo, line, syscall, during, phase="enter", delay_us=1500000):
    """Runs korvo held at the first `syscall` (on entering it, or on its return); `during` runs meanwhile."""
    # Only a traced call can be held: trace that one, into nowhere.
    command = ["strace", "-f", "-o", "/dev/null", "-e", f"trace={syscall}",
               "-e", f"inject={syscall}:delay_{phase}={delay_us}:when=1", korvo] + line.split(" ")
    process = subprocess.Popen(command)
    time.sleep(delay_us / 1e6 / 3)
    during()
    return process.wait(timeout=60)


def move_across_file_systems(korvo, base, other):
    d = scene(base)
    with open(f"{d}/u/dl/setup.bin", "w") as f:
        f.write("d" * 4096)
    os.chown(f"{d}/u/dl/setup.bin", USER, USER)
    with open(f"{d}/vault/setup.bin", "w") as f:
        f.write("root's")
    target = tempfile.mkdtemp(prefix="korvo-race-", dir=other)

    def swap():
        os.rename(f"{d}/u/dl", f"{d}/u/dl.old")
        user_link(f"{d}/vault", f"{d}/u/dl")

    status = held(korvo, f"/move {d}/u/dl/setup.bin = {target}/setup.bin", "fchown", swap)
    check("move across file systems: root's file of the swapped-in name stays",
          os.path.exists(f"{d}/vault/setup.bin") and open(f"{d}/vault/setup.bin").read() == "root's")
    check("move across file systems: the copy arrived", os.path.exists(f"{target}/setup.bin"))
    check("move across file systems: exit status 0", status == 0, str(status))
    shutil.rmtree(target)
    shutil.rmtree(d)


def swapped_before_the_walk(korvo, base):
    """Held as it starts, before it looks at any path: the link is in place when it does."""
    cases = [
        ("/del", lambda d: f"/del {d}/u/logs/app.log"),
        ("/del wildcard", lambda d: f"/del {d}/u/logs/*.log"),
        ("/rmdir", lambda d: f"/rmdir {d}/u/logs/sub"),
        ("/mkdir", lambda d: f"/mkdir {d}/u/logs/made"),
        ("/move", lambda d: f"/move {d}/u/logs/app.log = {d}/taken.log"),
        ("/finfo }}", lambda d: f"/finfo {d}/u/real }}}} {d}/u/logs/app.log"),
        ("/finfo }", lambda d: f"/finfo {d}/u/real }} {d}/u/logs/app.log"),
        ("/url", lambda d: f"/url destination={d}/u/logs; name=victim; path=http://example.com/"),
        ("/attr", lambda d: f"/attr [+R] {d}/u/logs/app.log"),
    ]
    for name, line in cases:
        d = scene(base)
        os.mkdir(f"{d}/vault/sub")
        os.makedirs(f"{d}/u/logs")
        os.makedirs(f"{d}/u/real")
        for p in (f"{d}/u/logs", f"{d}/u/real"):
            os.chown(p, USER, USER)
        before = snapshot(f"{d}/vault")

        def swap(d=d):
            os.rename(f"{d}/u/logs", f"{d}/u/logs.old")
            user_link(f"{d}/vault", f"{d}/u/logs")

        # The loader's first open comes before korvo looks at any path.
        status = held(korvo, line(d), "openat", swap, delay_us=1000000)
        check(f"{name} through a swapped level: root's vault unchanged", snapshot(f"{d}/vault") == before)
        check(f"{name}: nothing written at the root of the file system", not os.path.exists("/victim.url"))
        check(f"{name}: exit status 0", status == 0, str(status))
        shutil.rmtree(d)


def snapshot(folder):
    state = []
    for top, dirs, files in os.walk(folder):
        for n in sorted(dirs + files):
            p = os.path.join(top, n)
            s = os.lstat(p)
            state.append((p, s.st_mode, s.st_uid, s.st_size, s.st_mtime_ns))
    return sorted(state)


def trace_through_a_user_link(korvo, base):
    d = scene(base)
    os.makedirs(f"{d}/u/real")
    user_link(f"{d}/vault", f"{d}/u/logs")
    env = dict(os.environ, KORVO_TRACE=f"{d}/u/logs/new.log")
    subprocess.run([korvo, f"/mkdir {d}/x"], env=env, timeout=60)
    check("trace through a user's link: no file of root's made in the vault", not os.path.exists(f"{d}/vault/new.log"))
    check("trace through a user's link: the batch still ran", os.path.isdir(f"{d}/x"))
    shutil.rmtree(d)


def size_limit(korvo, base):
    d = scene(base)
    with open(f"{d}/trace.log", "w") as f:
        f.write("t" * 4096)
    env = dict(os.environ, KORVO_TRACE=f"{d}/trace.log")
    result = subprocess.run(["sh", "-c", 'ulimit -f 1; exec "$0" "$@"', korvo,
                             f"/finfo {d}/vault }}}} {d}/trace.log###/mkdir {d}/x"], env=env, timeout=60)
    check("ulimit -f: korvo is not killed", result.returncode == 0, str(result.returncode))
    check("ulimit -f: the rest of the batch runs", os.path.isdir(f"{d}/x"))
    shutil.rmtree(d)


def main():
    korvo = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        print("skipped: needs root (another user's links, root's files)")
        return 0
    if shutil.which("strace") is None:
        print("FAIL strace is missing (scripts/install-deps test installs it)")
        return 1
    base = tempfile.mkdtemp(prefix="korvo-races-")
    os.chmod(base, 0o755)
    other = tempfile.mkdtemp(prefix="korvo-races-", dir="/dev/shm")
    try:
        if os.stat(base).st_dev == os.stat(other).st_dev:
            print("FAIL /dev/shm is not another file system here")
            return 1
        # The cases run in a child that may write only beneath the two scratch
        # folders (Landlock, as the stress test confines its batches); the parent
        # removes the folders themselves afterwards.
        child = os.fork()
        if child == 0:
            sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stress"))
            from sandbox import confine
            confine([base, other, "/dev/null"], "races")
            move_across_file_systems(korvo, base, other)
            swapped_before_the_walk(korvo, base)
            trace_through_a_user_link(korvo, base)
            size_limit(korvo, base)
            print(f"{len(failures)} failed" if failures else "all passed", flush=True)
            os._exit(1 if failures else 0)
        _, status = os.waitpid(child, 0)
        return os.waitstatus_to_exitcode(status)
    finally:
        shutil.rmtree(base, ignore_errors=True)
        shutil.rmtree(other, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
