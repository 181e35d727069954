#!/usr/bin/env python3
"""Runs korvo as root over a folder that other users can write, the way an attacker
or a failing machine would meet it: planted links (dangling and not), FIFOs at the
names korvo writes, a full file system, and SIGKILL at random moments.

Each batch builds a fresh tree, runs one command line and then checks that
- no file outside the named paths changed and none appeared (the links' targets),
- an output file holds its old content or old content plus whole records, never less,
- a moved file exists whole under its old or its new name,
- korvo never hangs.

Usage: elevated_stress.py KORVO [BATCHES] [SEED]. Needs root (tmpfs mount)."""

import hashlib
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

OLD_RECORD = b"old#record#\r\n"


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def snapshot(folder):
    """Every entry below `folder` with its kind and, for regular files, its hash."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            if stat.S_ISREG(info.st_mode):
                seen[path] = ("file", digest(path), info.st_uid, stat.S_IMODE(info.st_mode))
            elif stat.S_ISLNK(info.st_mode):
                seen[path] = ("link", os.readlink(path))
            else:
                seen[path] = ("other", stat.S_IFMT(info.st_mode))
    return seen


class Batch:
    def __init__(self, rng, base, full, outside, index):
        self.rng = rng
        self.work = os.path.join(base, "work%d" % index)
        self.full = os.path.join(full, "f%d" % index)
        self.outside = outside
        self.index = index
        self.outputs = {}  # relative name -> (mode, old bytes or None)
        self.moves = []  # (source, destination, content)

    def make(self):
        os.makedirs(self.work)
        os.chmod(self.work, 0o1777)
        os.makedirs(self.full)
        with open(os.path.join(self.work, "subject.txt"), "wb") as f:
            f.write(b"subject")

    def plant(self, name):
        """A planted entry at `name`, as another user would leave it."""
        path = os.path.join(self.work, name)
        kind = self.rng.choice(["link", "dangling", "fifo", "file", "none"])
        if kind == "link":
            os.symlink(os.path.join(self.outside, "victim.txt"), path)
        elif kind == "dangling":
            os.symlink(os.path.join(self.outside, "new-%d-%s" % (self.index, name)), path)
        elif kind == "fifo":
            os.mkfifo(path)
        elif kind == "file":
            with open(path, "wb") as f:
                f.write(OLD_RECORD)
            os.chown(path, 65534, 65534)
        return kind

    def output_command(self, name, on_full):
        folder = self.full if on_full else self.work
        rel = name if not on_full else os.path.relpath(os.path.join(self.full, name), self.work)
        if on_full:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(OLD_RECORD)
            kind = "file"
        else:
            kind = self.plant(name)
        mode = self.rng.choice(["}", "}}"])
        old = OLD_RECORD if kind == "file" else None
        self.outputs[os.path.join(folder, name)] = (mode, old, kind)
        subject = "subject.txt" if self.rng.random() < 0.7 else "x" * 3000
        if self.rng.random() < 0.5:
            return "/finfo %s %s %s" % (subject, mode, rel.replace("/", "\\"))
        return "/reg [R] HKCU\\Stress\\Big %s %s" % (mode, rel.replace("/", "\\"))

    def move_command(self, name, to_full):
        source = os.path.join(self.work, name)
        kind = self.rng.choice(["file", "file", "fifo", "link"])
        content = os.urandom(self.rng.choice([10, 4096, 3 * 1024 * 1024]))
        if kind == "file":
            with open(source, "wb") as f:
                f.write(content)
            os.chown(source, 65534, 65534)
            os.chmod(source, 0o4755)
        elif kind == "fifo":
            os.mkfifo(source)
            content = None
        else:
            os.symlink(os.path.join(self.outside, "victim.txt"), source)
            content = None
        folder = self.full if to_full else self.work
        destination = os.path.join(folder, name + ".moved")
        if self.rng.random() < 0.5:
            with open(destination, "wb") as f:
                f.write(OLD_RECORD)
        if content is not None:
            self.moves.append((source, destination, hashlib.sha256(content).hexdigest()))
        return "/move %s = %s" % (name, os.path.relpath(destination, self.work).replace("/", "\\"))

    def shortcut_command(self, name):
        kind = self.plant(name + ".lnk" if self.index % 2 else name + ".url")
        if self.index % 2:
            return "/lnk destination=.; name=%s; path=/bin/true" % name
        return "/url destination=.; name=%s; path=https://example.org/" % name

    def line(self):
        commands = []
        for i in range(self.rng.randint(2, 6)):
            roll = self.rng.random()
            if roll < 0.45:
                commands.append(self.output_command("out%d.txt" % i, self.rng.random() < 0.3))
            elif roll < 0.75:
                commands.append(self.move_command("m%d.bin" % i, self.rng.random() < 0.5))
            elif roll < 0.9:
                commands.append(self.shortcut_command("s%d" % i))
            else:
                commands.append("/rmdir gone%d" % i)
        commands.append("/mkdir after")
        return "###".join(commands)

    def check(self, killed):
        faults = []
        for path, (mode, old, kind) in self.outputs.items():
            if kind in ("link", "dangling"):
                if not os.path.islink(path) and os.path.exists(path):
                    if not stat.S_ISREG(os.lstat(path).st_mode):
                        faults.append("%s: not a regular file" % path)
                continue
            if kind == "fifo":
                continue
            if not os.path.exists(path):
                if old is not None:
                    faults.append("%s: old output lost" % path)
                continue
            with open(path, "rb") as f:
                data = f.read()
            if old is not None and mode == "}}" and not data.startswith(old):
                faults.append("%s: appended file lost its old content" % path)
            if old is not None and mode == "}" and data != old and not data.endswith(b"\r\n"):
                faults.append("%s: replaced file is partial" % path)
            if data and not data.endswith(b"\r\n"):
                faults.append("%s: ends inside a record" % path)
        for source, destination, content in self.moves:
            whole = [p for p in (source, destination)
                     if os.path.isfile(p) and not os.path.islink(p) and digest(p) == content]
            if not whole:
                faults.append("%s: moved file lost" % source)
            if os.path.isfile(destination) and not os.path.islink(destination):
                mode = os.stat(destination).st_mode
                owner = os.stat(destination).st_uid
                if mode & stat.S_ISUID and owner == 0:
                    faults.append("%s: set-user-ID program handed to root" % destination)
        if not killed and not os.path.isdir(os.path.join(self.work, "after")):
            faults.append("%s: the batch stopped before its last command" % self.work)
        return faults


def main():
    korvo = os.path.abspath(sys.argv[1])
    batches = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261213
    if os.geteuid() != 0:
        print("elevated stress: skipped (needs root for the tmpfs mount and chown)")
        return 0
    rng = random.Random(seed)
    base = tempfile.mkdtemp(prefix="korvo-stress.")
    outside = os.path.join(base, "outside")
    full = os.path.join(base, "full")
    os.makedirs(outside)
    os.makedirs(full)
    with open(os.path.join(outside, "victim.txt"), "wb") as f:
        f.write(b"root-owned victim\n")
    env = dict(os.environ, HOME=os.path.join(base, "home"), XDG_DATA_HOME=os.path.join(base, "data"),
               XDG_CONFIG_HOME=os.path.join(base, "config"), LANG="C.UTF-8")
    counts = {"batches": 0, "killed": 0, "hangs": 0, "faults": 0}
    mounted = False
    try:
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", full], check=True)
        mounted = True
        subprocess.run([korvo, "/reg [+] HKCU\\Stress\\Big; " + "v" * 20000], env=env, check=True)
        before = snapshot(outside)
        for index in range(batches):
            batch = Batch(rng, base, full, outside, index)
            batch.make()
            line = batch.line()
            # Fill the small file system up so that its writes meet a full disk.
            filler = os.path.join(full, "filler")
            try:
                with open(filler, "wb", buffering=0) as f:
                    f.write(b"\0" * rng.choice([0, 900 * 1024, 1024 * 1024]))
            except OSError:
                pass  # full already: what the batch wants
            kill_after = rng.choice([None, None, None, None, 0.002, 0.01, 0.05])
            process = subprocess.Popen([korvo, line], cwd=batch.work, env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            killed = False
            if kill_after is not None:
                time.sleep(kill_after)
                if process.poll() is None:
                    process.send_signal(signal.SIGKILL)
                    killed = True
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                counts["hangs"] += 1
                print("hang in batch %d: %s" % (index, line[:200]))
            os.remove(filler)
            faults = batch.check(killed)
            counts["batches"] += 1
            counts["killed"] += killed
            for fault in faults:
                print("fault in batch %d (%s): %s" % (index, line[:200], fault))
            counts["faults"] += len(faults)
            shutil.rmtree(batch.work, ignore_errors=True)
            shutil.rmtree(batch.full, ignore_errors=True)
        after = snapshot(outside)
        if after != before:
            added = sorted(set(after) - set(before))
            changed = sorted(p for p in before if after.get(p) != before[p])
            print("outside the named paths: added %s, changed %s" % (added, changed))
            counts["faults"] += len(added) + len(changed)
    finally:
        if mounted:
            subprocess.run(["umount", full])
        shutil.rmtree(base, ignore_errors=True)
    print("elevated stress: %(batches)d batches, %(killed)d killed mid-run, %(hangs)d hangs, %(faults)d faults"
          % counts)
    return 1 if counts["faults"] or counts["hangs"] else 0


if __name__ == "__main__":
    sys.exit(main())
