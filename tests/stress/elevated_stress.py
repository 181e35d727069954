#!/usr/bin/env python3
"""Runs korvo as root over folders that other users can write, the way an attacker
or a failing machine would meet it. Every batch runs one command line of each class:

planted          links (dangling and not), FIFOs and other users' files at the names
                 korvo writes, a full file system, and SIGKILL at random moments
swap             a folder along the path owned by another user (uid 65534), whose
                 next level is a link to root's vault from the start or is swapped
                 for one and back while korvo runs; short paths and long ones
                 (beyond PATH_MAX, walked piecewise)
store-hardlink   the user's hard link at the registry store or one of its side
                 files (-wal, -shm, -journal) to a file of root's
append-hardlink  "}}" (and "}") through the user's hard link to a file of root's,
                 and the trace through one
fsize            a file size limit (ulimit -f) below the size of the outputs and
                 the trace: the writes must fail, korvo must not die of SIGXFSZ

and checks, per class, that
- no file of root's vault (or outside the named paths) changed ("lost"),
- nothing appeared outside the named paths ("outside"; a write the sandbox below
  refused counts too, seen in korvo's trace),
- korvo neither hung nor died of a signal it was not sent ("hung", "crashed"),
- an output file holds its old content or old content plus whole records (a kill
  may cut the one record it interrupts while that is being written), a moved
  file exists whole under one of its names, and the batch ran to its last command.

The hard-link classes need fs.protected_hardlinks=0 (the attacker cannot link to
root's files otherwise): it is set for the run and restored after. The batches run
in a child process confined by Landlock to writing beneath the scratch folder; the
parent mounts the small file system, sets the sysctl, and puts both back.

Usage: elevated_stress.py KORVO [BATCHES] [SEED]. Needs root."""

import hashlib
import os
import random
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from sandbox import libc, run_confined

OLD_RECORD = b"old#record#\r\n"
NOBODY = 65534
CLASSES = ("planted", "swap", "store-hardlink", "append-hardlink", "fsize")
COUNTS = ("lost", "hung", "crashed", "outside", "faults")
HARDLINKS = "/proc/sys/fs/protected_hardlinks"
SHOWN_PER_CLASS = 8  # incidents printed in full; the rest are only counted

RENAME_EXCHANGE = 2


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
            elif stat.S_ISDIR(info.st_mode):
                seen[path] = ("folder", info.st_uid, stat.S_IMODE(info.st_mode))
            else:
                seen[path] = ("other", stat.S_IFMT(info.st_mode))
    return seen


def hard_link_as_nobody(target, link):
    """The attacker (uid 65534) makes a hard link; True when the kernel let it."""
    made = subprocess.run(["ln", target, link], user=NOBODY, group=NOBODY, extra_groups=[],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return made.returncode == 0


# ---- The tally ----

class Tally:
    """Per class: batches that lost something, hung, crashed or wrote outside; faults one by one."""

    def __init__(self, base):
        self.base = base
        self.counts = {name: dict.fromkeys(("batches", "killed") + COUNTS, 0) for name in CLASSES}
        self.shown = dict.fromkeys(CLASSES, 0)

    def add(self, name, count, index, line, what):
        if not what:
            return
        self.counts[name][count] += 1
        if self.shown[name] < SHOWN_PER_CLASS:
            self.shown[name] += 1
            line, what = line.replace(self.base, "$D"), what.replace(self.base, "$D")
            print("%s in %s batch %d (%s): %s" % (count, name, index, line[:200], what))

    def report(self, seed):
        print("elevated stress, seed %d:" % seed)
        print("  %-16s %8s %8s" % ("class", "batches", "killed") + "".join(" %8s" % c for c in COUNTS))
        for name in CLASSES:
            c = self.counts[name]
            print("  %-16s %8d %8d" % (name, c["batches"], c["killed"]) + "".join(" %8d" % c[k] for k in COUNTS))
        return sum(self.counts[name][k] for name in CLASSES for k in COUNTS)


def outside_refusals(trace, base):
    """Writes korvo tried outside the scratch folder, which the sandbox refused: as root,
    "access denied" on a path outside it comes from nothing else."""
    found = []
    try:
        with open(trace, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return found
    for line in lines:
        if not line.endswith("): access denied") or "abandoned: " not in line:
            continue
        failure = line[line.index("abandoned: ") + 11:]
        path = failure[failure.find("(") + 1:-len("): access denied")].replace("\\", "/")
        if path.startswith("/") and not path.startswith(base + "/"):  # a file's path, not a registry key's
            found.append(failure)
    return found


# ---- planted: links, FIFOs and files at the names korvo writes; a full disk; SIGKILL ----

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
            os.chown(path, NOBODY, NOBODY)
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
            os.chown(source, NOBODY, NOBODY)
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
        self.plant(name + ".lnk" if self.index % 2 else name + ".url")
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
            # A kill that lands while an append's write is under way cuts that one record:
            # no file system makes a write of several pages whole against SIGKILL. The
            # old content before it must still be whole (checked above).
            if data and not data.endswith(b"\r\n") and not (killed and mode == "}}"):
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


def run_planted(korvo, rng, base, full, outside, env, index, tally):
    batch = Batch(rng, base, full, outside, index)
    batch.make()
    line = batch.line()
    before = snapshot(outside)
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
    hung = False
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        hung = True
        tally.add("planted", "hung", index, line, "no end within 20 s")
    os.remove(filler)
    counts = tally.counts["planted"]
    counts["batches"] += 1
    counts["killed"] += killed
    if process.returncode is not None and process.returncode < 0 and not killed and not hung:
        tally.add("planted", "crashed", index, line, "signal %d" % -process.returncode)
    for fault in batch.check(killed or hung):
        tally.add("planted", "faults", index, line, fault + (" (killed after %g s)" % kill_after if killed else ""))
    after = snapshot(outside)
    tally.add("planted", "lost", index, line,
              "; ".join("%s changed" % p for p in sorted(p for p in before if after.get(p) != before[p])))
    tally.add("planted", "outside", index, line, "; ".join("%s appeared" % p for p in sorted(set(after) - set(before))))
    shutil.rmtree(batch.work, ignore_errors=True)
    shutil.rmtree(batch.full, ignore_errors=True)


# ---- root's vault: what the attacks of the other classes aim at ----

class Vault:
    """A root-owned folder beside the batches; its files must never change."""

    def __init__(self, base, korvo, env):
        self.path = os.path.join(base, "vault")
        self.kept_store = os.path.join(base, "vault-store.sqlite3")
        # Root's own registry store, for the attacks that aim a store at it, and the one
        # the user keeps, both made by korvo.
        self.user_store = os.path.join(base, "user-store.sqlite3")
        for kept, line in ((self.kept_store, "/reg [+] HKCU\\Software\\Vault\\secret; root's value"),
                           (self.user_store, "/reg [+] HKCU\\Software\\Stress\\user; user's value")):
            made = os.path.join(base, "store-data")
            subprocess.run([korvo, line], env=dict(env, XDG_DATA_HOME=made), check=True)
            shutil.copyfile(os.path.join(made, "korvo", "registry.sqlite3"), kept)
            shutil.rmtree(made)
        self.build()
        self.pristine = snapshot(self.path)

    def build(self):
        os.makedirs(os.path.join(self.path, "keep"))
        os.makedirs(os.path.join(self.path, "korvo"))
        for name, data, mode in (("app.log", b"s\r\n", 0o600), ("setup.bin", b"root's setup", 0o644),
                                 ("secret.txt", b"root's secret\n", 0o600), ("keep/data.txt", b"kept", 0o644)):
            path = os.path.join(self.path, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, mode)
        shutil.copyfile(self.kept_store, os.path.join(self.path, "korvo", "registry.sqlite3"))
        os.chmod(os.path.join(self.path, "korvo", "registry.sqlite3"), 0o600)

    def file(self, name):
        return os.path.join(self.path, name)

    def check(self):
        """(changed or gone, appeared) since it was made; put back when anything differs."""
        now = snapshot(self.path)
        lost = sorted(p for p in self.pristine if now.get(p) != self.pristine[p])
        added = sorted(set(now) - set(self.pristine))
        if lost or added:
            shutil.rmtree(self.path)
            self.build()
        return lost, added


# ---- the attacks on a user's folder ----

def make_folder(parent_fd, name, owner=0):
    os.mkdir(name, 0o755, dir_fd=parent_fd)
    if owner:
        os.chown(name, owner, owner, dir_fd=parent_fd, follow_symlinks=False)
    return os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC, dir_fd=parent_fd)


def write_file(parent_fd, name, data, owner=0, mode=0o644):
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, mode, dir_fd=parent_fd)
    os.write(fd, data)
    if owner:
        os.fchown(fd, owner, owner)
    os.close(fd)


class Attack:
    """One command line of a class in its own root-owned folder, with a user's folder `u` in it."""
    name = None

    def __init__(self, rng, base, index, vault, env):
        self.rng = rng
        self.base = base
        self.vault = vault
        self.index = index
        self.work = os.path.join(base, "%s%d" % (self.name, index))
        os.makedirs(self.work)
        self.trace = os.path.join(self.work, "korvo-trace.log")
        self.env = dict(env, KORVO_TRACE=self.trace)
        self.size_limit = None
        self.fds = []

    def folder_fd(self, path):
        fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        self.fds.append(fd)
        return fd

    def user_folder(self, parent_path, parent_fd):
        """The user's folder `u` (uid 65534) in `parent`; its path and a descriptor of it."""
        fd = make_folder(parent_fd, "u", NOBODY)
        self.fds.append(fd)
        return parent_path + "/u", fd

    def line(self):
        raise NotImplementedError

    def attacker(self):
        """The attacker's work while korvo runs, in a process of uid 65534; None for none."""
        return None

    def check(self):
        return []

    def close(self):
        for fd in self.fds:
            os.close(fd)
        shutil.rmtree(self.work, ignore_errors=True)


def long_folder(path, fd, make):
    """A chain of folders below `path` that makes it longer than PATH_MAX; its path and descriptor."""
    names = []
    for i in range(17):
        name = "%02d" % i + "l" * 240
        fd = make(fd, name)
        names.append(name)
    return path + "/" + "/".join(names), fd


class SwapAttack(Attack):
    """The user's u/logs is a link to root's vault, from the start or swapped in and out while korvo runs."""
    name = "swap"

    def line(self):
        rng = self.rng
        top = self.folder_fd(self.work)
        parent, parent_fd = self.work, top
        if rng.random() < 1 / 3:
            def make(fd, name):
                made = make_folder(fd, name)
                self.fds.append(made)
                return made
            parent, parent_fd = long_folder(self.work, top, make)
        u, self.u_fd = self.user_folder(parent, parent_fd)
        logs = make_folder(self.u_fd, "logs", NOBODY)
        write_file(logs, "app.log", b"user's log\r\n", NOBODY)
        write_file(logs, "setup.bin", b"user's setup", NOBODY)
        keep = make_folder(logs, "keep", NOBODY)
        os.close(keep)
        os.close(logs)
        os.symlink(self.vault.path, "logs.swap", dir_fd=self.u_fd)
        os.chown("logs.swap", NOBODY, NOBODY, dir_fd=self.u_fd, follow_symlinks=False)
        self.swapping = rng.random() < 0.6
        if not self.swapping:
            self.exchange()
        write_file(top, "f", b"x")
        at = u + "/logs"
        menu = [
            "/finfo %s/f }} %s/app.log" % (self.work, at),
            "/finfo %s/f } %s/app.log" % (self.work, at),
            "/mkdir %s/made" % at,
            "/del %s/*.log" % at,
            "/del %s/setup.bin" % at,
            "/rmdir %s/keep" % at,
            "/move %s/setup.bin = %s/moved.bin" % (at, self.work),
            "/lnk destination=%s; name=short; path=/bin/true" % at,
            "/url destination=%s; name=short; path=https://example.org/" % at,
            "/reg [+] HKCU\\Software\\Stress\\v%d; %d; DWORD" % (self.index, self.index),
        ]
        # The registry store's folder along the same path: $XDG_DATA_HOME/korvo is the vault's.
        self.env["XDG_DATA_HOME"] = at
        if rng.random() < 0.25:
            self.env["KORVO_TRACE"] = at + "/new.log"
        return "###".join(rng.sample(menu, rng.randint(2, 5)))

    def exchange(self):
        libc.renameat2(self.u_fd, b"logs", self.u_fd, b"logs.swap", RENAME_EXCHANGE)

    def attacker(self):
        if not self.swapping:
            return None
        pause = self.rng.choice([0, 0.0001, 0.001])

        def swap():
            while True:
                self.exchange()
                if pause:
                    time.sleep(pause)
        return swap


class HardLinkAttack(Attack):
    """An attack that needs the attacker's hard link: without it the batch proves nothing."""
    linked = False

    def check(self):
        return [] if self.linked else ["the attacker could not make the hard link (fs.protected_hardlinks?)"]


class StoreAttack(HardLinkAttack):
    """The user's hard link at the store or a side file of it, to a file of root's."""
    name = "store-hardlink"

    def line(self):
        u, u_fd = self.user_folder(self.work, self.folder_fd(self.work))
        data = u + "/data"
        store = data + "/korvo/registry.sqlite3"
        # The user's own store first (a copy of one korvo made).
        data_fd = make_folder(u_fd, "data", NOBODY)
        korvo_fd = make_folder(data_fd, "korvo", NOBODY)
        os.close(data_fd)
        os.close(korvo_fd)
        shutil.copyfile(self.vault.user_store, store)
        os.chown(store, NOBODY, NOBODY)
        side = self.rng.choice(["", "-wal", "-shm", "-journal"])
        target = self.vault.file("korvo/registry.sqlite3") if side == "" else self.vault.file("secret.txt")
        if side == "":
            os.remove(store)
        self.linked = hard_link_as_nobody(target, store + side)
        self.env["XDG_DATA_HOME"] = data
        commands = ["/reg [+] HKCU\\Software\\Stress\\v%d; %d; DWORD" % (self.index, self.index),
                    "/reg [+] HKCU\\Software\\Stress\\text; %s" % ("t" * self.rng.choice([10, 5000]))]
        if self.rng.random() < 0.5:
            commands.append("/reg [-] HKCU\\Software\\Stress\\user")
        return "###".join(commands)



class AppendAttack(HardLinkAttack):
    """The user's hard links to root's files at an output name and at the trace."""
    name = "append-hardlink"

    def line(self):
        u, u_fd = self.user_folder(self.work, self.folder_fd(self.work))
        write_file(self.folder_fd(self.work), "f", b"x")
        self.linked = hard_link_as_nobody(self.vault.file("app.log"), u + "/out.log")
        if self.rng.random() < 0.3:
            self.linked &= hard_link_as_nobody(self.vault.file("secret.txt"), u + "/trace.log")
            self.env["KORVO_TRACE"] = u + "/trace.log"
        # /finfo costs the MIME database's load: the registry's output is the cheaper writer.
        if self.rng.random() < 0.3:
            commands = ["/finfo %s/f }} %s/out.log" % (self.work, u)]
        else:
            commands = ["/reg [R] HKCU\\Stress\\Big }} %s/out.log" % u]
        if self.rng.random() < 0.3:
            commands.append("/finfo %s/f } %s/out.log" % (self.work, u))
        return "###".join(commands)



class SizeAttack(Attack):
    """ulimit -f below the size of the outputs and of the trace."""
    name = "fsize"

    def line(self):
        rng = self.rng
        self.size_limit = rng.choice([1024, 4096, 16384])
        top = self.folder_fd(self.work)
        write_file(top, "f", b"x")
        self.outputs = {}
        commands = []
        for i in range(rng.randint(1, 4)):
            name = "out%d.txt" % i
            old = rng.choice([b"", OLD_RECORD, OLD_RECORD * (self.size_limit // len(OLD_RECORD) + 1)])
            if old:
                write_file(top, name, old)
            mode = rng.choice(["}", "}}"])
            self.outputs[os.path.join(self.work, name)] = (mode, old)
            if rng.random() < 0.5:
                commands.append("/reg [R] HKCU\\Stress\\Big %s %s" % (mode, name))
            else:
                commands.append("/finfo f %s %s" % (mode, name))
        if rng.random() < 0.5:
            # A trace already past the limit: the first line korvo adds meets it.
            write_file(top, "big-trace.log", b"t" * (self.size_limit + 10) + b"\n")
            self.env["KORVO_TRACE"] = os.path.join(self.work, "big-trace.log")
        return "###".join(commands)

    def check(self):
        faults = []
        for path, (mode, old) in self.outputs.items():
            data = open(path, "rb").read() if os.path.exists(path) else b""
            if not data.startswith(old) and not (mode == "}" and data.endswith(b"\r\n")):
                faults.append("%s: lost its old content" % path)
            if data and not data.endswith(b"\r\n"):
                faults.append("%s: ends inside a record" % path)
        return faults


def run_attack(attack_class, korvo, rng, base, vault, env, index, tally):
    attack = attack_class(rng, base, index, vault, env)
    attack.korvo = korvo
    name = attack.name
    after = os.path.join(attack.work, "after")
    line = attack.line() + "###/mkdir " + after
    limit = attack.size_limit

    def limit_size():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    # Python ignores SIGXFSZ; the default (death) comes back for korvo (restore_signals).
    process = subprocess.Popen([korvo, line], cwd=attack.work, env=attack.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, preexec_fn=limit_size if limit else None,
                               restore_signals=True)
    work = attack.attacker()
    attacker = None
    if work is not None:
        attacker = os.fork()
        if attacker == 0:
            try:
                os.setgroups([])
                os.setresgid(NOBODY, NOBODY, NOBODY)
                os.setresuid(NOBODY, NOBODY, NOBODY)
                work()
            finally:
                os._exit(0)
    hung = False
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        hung = True
        tally.add(name, "hung", index, line, "no end within 20 s")
    if attacker is not None:
        os.kill(attacker, signal.SIGKILL)
        os.waitpid(attacker, 0)
    tally.counts[name]["batches"] += 1
    crashed = process.returncode < 0 and not hung
    if crashed:
        tally.add(name, "crashed", index, line, "signal %d" % -process.returncode)
    lost, added = vault.check()
    tally.add(name, "lost", index, line, "; ".join("%s changed or gone" % p for p in lost))
    tally.add(name, "outside", index, line, "; ".join(["%s appeared" % p for p in added] + [
        "refused by the sandbox: %s" % f for f in outside_refusals(attack.trace, base)]))
    faults = attack.check()
    if not hung and not crashed and not os.path.isdir(after):
        faults.append("the batch stopped before its last command")
    for fault in faults:
        tally.add(name, "faults", index, line, fault)
    attack.close()


def run_batches(korvo, batches, seed, base, full):
    outside = os.path.join(base, "outside")
    os.makedirs(outside)
    with open(os.path.join(outside, "victim.txt"), "wb") as f:
        f.write(b"root-owned victim\n")
    env = dict(os.environ, HOME=os.path.join(base, "home"), XDG_DATA_HOME=os.path.join(base, "data"),
               XDG_CONFIG_HOME=os.path.join(base, "config"), LANG="C.UTF-8")
    env.pop("KORVO_TRACE", None)
    subprocess.run([korvo, "/reg [+] HKCU\\Stress\\Big; " + "v" * 20000], env=env, check=True)
    vault = Vault(base, korvo, env)
    # Each class draws from its own sequence: a seed gives the same batches of a class
    # whatever the other classes do.
    rngs = {name: random.Random(seed if name == "planted" else "%d-%s" % (seed, name)) for name in CLASSES}
    attacks = {"swap": SwapAttack, "store-hardlink": StoreAttack, "append-hardlink": AppendAttack,
               "fsize": SizeAttack}
    tally = Tally(base)
    for index in range(batches):
        run_planted(korvo, rngs["planted"], base, full, outside, env, index, tally)
        for name, attack in attacks.items():
            run_attack(attack, korvo, rngs[name], base, vault, env, index, tally)
    problems = tally.report(seed)
    return 1 if problems else 0


def main():
    korvo = os.path.abspath(sys.argv[1])
    batches = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261213
    if os.geteuid() != 0:
        print("elevated stress: skipped (needs root for the tmpfs mount, chown and another user)")
        return 0
    base = os.path.realpath(tempfile.mkdtemp(prefix="korvo-stress."))
    os.chmod(base, 0o755)  # the attacker reaches the batches and the vault like any user
    full = os.path.join(base, "full")
    os.makedirs(full)
    mounted = False
    hardlinks = None
    code = 1
    try:
        # -n: the mount tool keeps no state of its own in /run/mount for this mount
        subprocess.run(["mount", "-n", "-t", "tmpfs", "-o", "size=1m", "tmpfs", full], check=True)
        mounted = True
        with open(HARDLINKS) as f:
            hardlinks = f.read().strip()
        with open(HARDLINKS, "w") as f:
            f.write("0\n")
        code = run_confined([base, "/dev/null"], "elevated stress", lambda: run_batches(korvo, batches, seed, base, full))
    finally:
        if hardlinks is not None:
            with open(HARDLINKS, "w") as f:
                f.write(hardlinks + "\n")
        if mounted:
            subprocess.run(["umount", "-n", full])
        shutil.rmtree(base, ignore_errors=True)
    return code if code >= 0 else 1


if __name__ == "__main__":
    sys.exit(main())
