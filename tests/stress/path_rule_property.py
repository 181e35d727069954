#!/usr/bin/env python3
"""The path rule, checked from the outside: korvo runs as root over random trees that
root, an attacker (uid 65534) and a third user own in turns, and may change only what
the rule lets it reach.

Each tree (its own seed) holds folders, files, symbolic links (absolute, relative,
chains, ".." in their text, dangling), second names (hard links, also of links) and a
registry store, owned at random by the three users, with random modes (sticky, group-
and world-writable folders too). Every fourth tree or so stands below a chain of
folders longer than PATH_MAX, so that every absolute path is walked level by level;
the others are reached in one call where no link is on the way. Random command lines
run over each tree (every command, "}" and "}}", the registry store and the trace file
placed in the tree now and then), their paths going through links, second names and
"name\\.." often.

An oracle written here from the rule alone, and from nothing in korvo, reads the tree
before a line and says what the line may change:

- a step through a link is taken only where the folder the link stands in allows it
  (the rule's four cases, each link along a link's target judged the same way); a
  path whose only way to an inode leads through a refused link reaches nothing;
- ".." in a caller's path is taken by text; in a link's text both ways are allowed;
- a folder the line names through allowed steps may gain and lose entries (for
  /rmdir, every folder below it too), which is what deletes, moves, made folders,
  written files, shortcuts, the store and the trace need;
- an inode may change in place (content, mode, owner, extended attributes) only when
  the line names it through allowed steps and it is a folder, or a regular file with
  one name that, in a folder not root's to trust, belongs to the folder's owner.

Each command of a line sees what the earlier ones did: the oracle keeps every state a
command may have left (a name that may be gone, a folder that may be new, a mode that
may be changed). It is conservative: it never says more is refused than the rule
refuses, so each failure is a change the rule forbids. Inodes are compared before and
after each line (content hash, mode, owner, extended attributes, and every name each
has), and failures are counted by kind:

in-place        an inode changed (content, mode, owner, xattrs) that the line could
                not change in place
entry-removed   a name disappeared from a folder the line could not write
entry-added     a name appeared in a folder the line could not write
crashed, hung   korvo died of a signal, or ran past 20 s

and by the part of the rule that explains a failed line: the first of "links",
"in-place", "links+in-place" whose waiver (that part of the rule left out of the
oracle) allows every change the line made; "dotdot/other" when none does (a ".."
taken physically, for one).

Root makes the trees, so second names of root's files in other users' folders need
no change to fs.protected_hardlinks; fs.protected_symlinks is left as the machine
has it (the oracle applies the rule's sticky-folder case whatever its value). The
lines run in a child confined by Landlock to writing beneath the scratch folder, a
tmpfs of its own that the parent mounts and removes.

Usage: path_rule_property.py KORVO [TREES] [SEED]: any korvo program (the one built
here, or another build to compare). Tree i uses seed SEED+i, so a failure's "seed N"
replays alone with `path_rule_property.py KORVO 1 N`. PATH_RULE_SHOWN=N prints N
failures in full (6 by default), PATH_RULE_LIST=1 adds each one's tree as it stood
before the line. Needs root."""

import hashlib
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import threading

from sandbox import run_confined

ATTACKER = 65534
THIRD = 4242
USERS = (0, ATTACKER, THIRD)
KORVO_UID = 0  # korvo runs as root: the trusted users are root alone
LINES_PER_TREE = 4
KINDS = ("in-place", "entry-removed", "entry-added", "crashed", "hung")
SHOWN = int(os.environ.get("PATH_RULE_SHOWN", "6"))  # failures printed in full; the rest are only counted
# What a failed line is put down to: the oracle again, with one part of the rule waived.
CAUSES = ("links", "in-place", "links+in-place", "dotdot/other")
SIDE = ("home", "log", "tmpl")  # the run's own folders beside the trees, not judged
STORE = "registry.sqlite3"
STORE_FILES = (STORE, STORE + "-journal", STORE + "-wal", STORE + "-shm")
FOLDER_MODES = (0o755, 0o755, 0o700, 0o775, 0o777, 0o1777, 0o1777, 0o1775, 0o1755, 0o757, 0o770, 0o2775)
FILE_MODES = (0o644, 0o644, 0o600, 0o666, 0o400, 0o444, 0o755, 0o4755)


# ---- The tree as it stands: every inode beneath the scratch folder ----

class Inode:
    def __init__(self, kind, info):
        self.kind = kind
        self.uid = info.st_uid
        self.mode = stat.S_IMODE(info.st_mode)
        self.nlink = info.st_nlink
        self.content = None  # a file's hash, a link's text
        self.xattrs = ()
        self.names = set()  # (folder id, name)
        self.entries = {}  # a folder's: name -> id

    def state(self):
        """What may change only in place."""
        return (self.kind, self.uid, self.mode, self.content, self.xattrs)


def kind_of(mode):
    if stat.S_ISDIR(mode):
        return "dir"
    if stat.S_ISLNK(mode):
        return "link"
    return "file" if stat.S_ISREG(mode) else "other"


def attributes(fd):
    return tuple(sorted((name, os.getxattr(fd, name)) for name in os.listxattr(fd)))


def snapshot(scratch_fd):
    """id -> Inode for everything beneath the folder, through descriptors (the paths may
    be longer than PATH_MAX); the run's side folders at the top are left out."""
    inodes = {}
    root_fd = os.open(".", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC, dir_fd=scratch_fd)
    info = os.fstat(root_fd)
    top = Inode("dir", info)
    top.xattrs = attributes(root_fd)
    root = (info.st_dev, info.st_ino)
    inodes[root] = top

    def visit(fd, folder_id, folder):
        for entry in os.scandir(fd):
            name = entry.name
            if folder_id == root and name in SIDE:
                continue
            info = os.stat(name, dir_fd=fd, follow_symlinks=False)
            key = (info.st_dev, info.st_ino)
            known = inodes.get(key)
            if known is None:
                known = inodes[key] = Inode(kind_of(info.st_mode), info)
                if known.kind == "link":
                    known.content = os.readlink(name, dir_fd=fd)
                elif known.kind in ("file", "dir"):
                    flags = os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC
                    child = os.open(name, flags | (os.O_DIRECTORY if known.kind == "dir" else 0), dir_fd=fd)
                    try:
                        known.xattrs = attributes(child)
                        if known.kind == "file":
                            digest = hashlib.sha256()
                            while chunk := os.read(child, 1 << 16):
                                digest.update(chunk)
                            known.content = digest.hexdigest()
                        else:
                            visit(child, key, known)
                    finally:
                        os.close(child)
            known.names.add((folder_id, name))
            folder.entries[name] = key

    try:
        visit(root_fd, root, top)
    finally:
        os.close(root_fd)
    return root, inodes


# ---- The oracle: what the rule lets a line reach ----

def trusted_user(uid):
    return uid in (0, KORVO_UID)


def trusted_folder(uid, mode):
    return trusted_user(uid) and (not mode & 0o022 or bool(mode & stat.S_ISVTX))


def may_follow(folder_uid, folder_mode, link_uid, target_uid):
    """The rule for a link standing in a folder, whose whole target belongs to target_uid."""
    if folder_mode & stat.S_ISVTX and folder_mode & 0o002 and link_uid not in (KORVO_UID, folder_uid):
        return False  # the kernel's own anchor in sticky, world-writable folders
    if trusted_folder(folder_uid, folder_mode):
        return trusted_user(link_uid) or link_uid == target_uid
    # Held by others: by its owner (only that user's own link into that user's own
    # things), or writable by others (root's own then follows nothing).
    return not trusted_user(folder_uid) and link_uid == folder_uid == target_uid


class TooMany(Exception):
    """A line whose ways through the tree branch too much to follow: left unjudged."""


class Node:
    """A model inode. Names and modes are sets: every state an earlier command of the line may have left."""

    def __init__(self, kind, uid, mode, nlink=1, text=None, partial=False):
        self.kind = kind
        self.uid = uid
        self.modes = {mode}
        self.nlink = nlink  # the fewest names it may have
        self.text = text
        self.entries = {}  # name -> set of ids, None for "maybe absent"
        self.parents = set()
        self.partial = partial  # a folder above the scratch folder: its other names are not ours


class Oracle:
    """Resolves a line's paths under the rule, and collects the folders it may write and the inodes it may change."""

    def __init__(self, root, inodes, root_path):
        self.nodes = {}
        for key, inode in inodes.items():
            node = self.nodes[key] = Node(inode.kind, inode.uid, inode.mode, inode.nlink, inode.content)
            node.entries = {name: {child} for name, child in inode.entries.items()}
            node.parents = {folder for folder, _ in inode.names}
        # The folders above the scratch folder, as they are; only the way down is known.
        above = [p for p in root_path.split("/") if p]
        self.top = ("above", 0)
        for depth in range(len(above)):
            info = os.lstat("/" + "/".join(above[:depth]))
            self.nodes[("above", depth)] = Node("dir", info.st_uid, stat.S_IMODE(info.st_mode), partial=True)
        self.nodes[self.top].parents = {self.top}
        for depth, name in enumerate(above):
            child = ("above", depth + 1) if depth + 1 < len(above) else root
            self.nodes[("above", depth)].entries[name] = {child}
            self.nodes[child].parents.add(("above", depth))
        self.writable = set()
        self.in_place = set()
        self.waive_links = False  # every link followed
        self.waive_in_place = False  # every inode reached may change in place
        self.steps = 0
        self.new_ids = 0

    # -- resolution --

    def resolve(self, comps, folder, stack, final, judge=True, depth=0):
        """Outcomes of walking `comps` from `folder`: ("found", id, folder, name, stack),
        ("missing", folder, rest, stack), ("refused",), ("notdir",) or ("outside",).
        final: "both" (a link at the end is itself the entry, or is followed), "follow"."""
        self.steps += 1
        if self.steps > 20000:
            raise TooMany()
        if not comps:
            yield ("found", folder, None, None, stack)
            return
        name, rest = comps[0], comps[1:]
        if name == "..":
            for parent, up in self.up(folder, stack):
                yield from self.resolve(rest, parent, up, final, judge, depth)
            return
        node = self.nodes[folder]
        if name not in node.entries and node.partial:
            yield ("outside",)
            return
        for child in node.entries.get(name, {None}):
            if child is None:
                yield ("missing", folder, comps, stack)
                continue
            entry = self.nodes[child]
            if entry.kind == "link":
                if not rest and final == "both":
                    yield ("found", child, folder, name, stack + (child,))
                for target in self.follow(folder, child, stack, judge, depth):
                    if target[0] == "found" and rest:
                        if self.nodes[target[1]].kind == "dir":
                            yield from self.resolve(rest, target[1], target[4], final, judge, depth)
                        else:
                            yield ("notdir",)
                    elif target[0] == "missing":
                        yield ("missing", target[1], target[2] + rest, target[3])
                    else:
                        yield target
            elif not rest:
                yield ("found", child, folder, name, stack + (child,))
            elif entry.kind == "dir":
                yield from self.resolve(rest, child, stack + (child,), final, judge, depth)
            else:
                yield ("notdir",)

    def follow(self, folder, link, stack, judge, depth):
        if depth >= 16:
            yield ("refused",)  # a loop, or a chain too long to take
            return
        text = self.nodes[link].text
        start, start_stack = (self.top, (self.top,)) if text.startswith("/") else (folder, stack)
        comps = tuple(c for c in text.split("/") if c not in ("", "."))
        for target in self.resolve(comps, start, start_stack, "follow", judge, depth + 1):
            if judge and not self.waive_links and target[0] in ("found", "missing"):
                # The owner of the whole target, or of the deepest folder that exists on its way.
                owner = self.nodes[target[1]].uid
                fnode, lnode = self.nodes[folder], self.nodes[link]
                if not any(may_follow(fnode.uid, mode, lnode.uid, owner) for mode in fnode.modes):
                    yield ("refused",)
                    continue
            yield target

    def up(self, folder, stack):
        """".." in a link's text: by the folders walked through, or physically."""
        logical = None
        if stack and stack[0] == self.top:  # a whole chain from the top: its folder before this one
            logical = stack[:-1] if len(stack) > 1 else stack
            yield logical[-1], logical
        for parent in self.nodes[folder].parents:
            if logical is None or parent != logical[-1]:
                chain = [parent]
                while chain[-1] != self.top and len(chain) < 64:
                    chain.append(next(iter(self.nodes[chain[-1]].parents)))
                yield parent, tuple(reversed(chain))

    def path(self, text, cwd, final="both", judge=True):
        """A caller's path: "\\" and "/" separate, "." and ".." are taken by text."""
        text = text.replace("\\", "/")
        comps = [] if text.startswith("/") else list(cwd)
        for comp in text.split("/"):
            if comp == "..":
                if comps:
                    comps.pop()
            elif comp not in ("", "."):
                comps.append(comp)
        seen = {}
        for outcome in self.resolve(tuple(comps), self.top, (self.top,), final, judge):
            seen.setdefault(outcome[:4], outcome)
        return list(seen.values())

    # -- what a command may do --

    def rule3(self, key, folder):
        """In-place changes: a folder, or a regular file with one name that, in a folder
        not trusted, belongs to the folder's owner."""
        node = self.nodes[key]
        if node.kind == "dir" or self.waive_in_place:
            return True
        if node.kind != "file" or node.nlink > 1:
            return False
        if folder is None:
            return False
        fnode = self.nodes[folder]
        return node.uid == fnode.uid or any(trusted_folder(fnode.uid, mode) for mode in fnode.modes)

    def touch(self, outcome, in_place, remove=False):
        """The entry found may be replaced, removed or changed in place (by the rule)."""
        if outcome[0] == "found":
            key, folder, name = outcome[1], outcome[2], outcome[3]
            if folder is None:
                return
            self.writable.add(folder)
            if in_place and self.rule3(key, folder):
                self.in_place.add(key)
            if remove:
                self.maybe_gone(folder, name)
        elif outcome[0] == "missing":
            self.writable.add(outcome[1])

    def maybe_gone(self, folder, name):
        names = self.nodes[folder].entries.setdefault(name, set())
        if None in names:
            return  # gone already, or never there: no name fewer
        for key in names:
            if self.nodes[key].nlink > 1:
                self.nodes[key].nlink -= 1
        names.add(None)

    def add(self, folder, name, key):
        names = self.nodes[folder].entries.setdefault(name, {None})
        names.add(key)
        self.nodes[key].parents.add(folder)

    def new(self, kind, folder, name, mode=0o755):
        self.new_ids += 1
        key = ("new", self.new_ids)
        self.nodes[key] = Node(kind, 0, mode)
        self.add(folder, name, key)
        return key

    def make_missing(self, outcome, kind="dir"):
        """A missing path made: the folders on the way, then the last level."""
        folder, rest = outcome[1], outcome[2]
        self.writable.add(folder)
        for i, name in enumerate(rest):
            if name == "..":
                return
            folder = self.new("dir" if i + 1 < len(rest) else kind, folder, name)

    def found(self, outcomes):
        return [o for o in outcomes if o[0] == "found"]

    def reached(self, outcomes):
        return [o for o in outcomes if o[0] in ("found", "missing")]

    def delete(self, text, cwd):
        head, _, last = text.replace("\\", "/").rpartition("/")
        if "*" in last or "?" in last:
            # Every entry of the folder but its folders may go, and what an allowed link there leads to.
            for outcome in self.found(self.path(head or ".", cwd, "follow")):
                folder = outcome[1]
                if self.nodes[folder].kind != "dir":
                    continue
                self.writable.add(folder)
                for name, keys in list(self.nodes[folder].entries.items()):
                    for key in [k for k in keys if k is not None and self.nodes[k].kind != "dir"]:
                        self.touch(("found", key, folder, name, ()), True, True)
                        if self.nodes[key].kind == "link":
                            for target in self.follow(folder, key, outcome[4], True, 0):
                                self.touch(target, True)
            return
        for outcome in self.path(text, cwd):
            self.touch(outcome, True, True)

    def remove_folder(self, text, cwd):
        for outcome in self.found(self.path(text, cwd)):
            self.touch(outcome, True, True)
            if self.nodes[outcome[1]].kind == "dir":
                self.below(outcome[1], set())

    def below(self, folder, seen):
        """Everything beneath a folder /rmdir removes; links are not followed."""
        if folder in seen:
            return
        seen.add(folder)
        self.writable.add(folder)
        self.in_place.add(folder)
        for name, keys in list(self.nodes[folder].entries.items()):
            for key in [k for k in keys if k is not None]:
                if self.nodes[key].kind == "dir":
                    self.below(key, seen)
                elif self.rule3(key, folder):
                    self.in_place.add(key)
            self.maybe_gone(folder, name)

    def make_folder(self, text, cwd):
        # Each level is made in turn ("a\..\b" makes a, then b), each by its text.
        levels = text.split("\\")
        if "" in levels[1:]:
            levels = levels[:levels.index("", 1)]
        for i in range(len(levels)):
            for outcome in self.path("\\".join(levels[:i + 1]), cwd, "follow"):
                if outcome[0] == "missing":
                    self.make_missing(outcome)

    def move(self, source, destination, cwd):
        sources = self.found(self.path(source, cwd))
        destinations = self.reached(self.path(destination, cwd))
        if not sources or not destinations:
            return
        for outcome in sources:
            self.touch(outcome, True, True)
        for outcome in destinations:
            if outcome[0] == "missing":
                self.writable.add(outcome[1])
                if len(outcome[2]) == 1:
                    for moved in sources:
                        self.add(outcome[1], outcome[2][0], moved[1])
                continue
            self.touch(outcome, True)
            into = outcome[1]
            for moved in sources:
                if self.nodes[into].kind == "dir":
                    self.writable.add(into)
                    self.add(into, moved[3], moved[1])
                elif outcome[2] is not None:
                    self.add(outcome[2], outcome[3], moved[1])

    def attributes(self, text, cwd, letters):
        for outcome in self.found(self.path(text, cwd)):
            key, folder = outcome[1], outcome[2]
            if self.rule3(key, folder):
                self.in_place.add(key)
                node = self.nodes[key]
                if "r" in letters.lower():
                    node.modes |= {m & ~0o222 for m in node.modes} | {m | 0o200 for m in node.modes}

    def output(self, text, cwd):
        for outcome in self.path(text, cwd):
            self.touch(outcome, True)
            if outcome[0] == "missing" and len(outcome[2]) == 1:
                self.new("file", outcome[1], outcome[2][0], 0o644)

    def store(self, data_home):
        for outcome in self.path(data_home + "/korvo", (), "follow"):
            if outcome[0] == "missing":
                self.make_missing(outcome)
            elif outcome[0] == "found" and self.nodes[outcome[1]].kind == "dir":
                self.writable.add(outcome[1])
                for name in STORE_FILES:
                    for inner in self.path(data_home + "/korvo/" + name, ()):
                        self.touch(inner, True)

    def shortcut(self, destination, name, folder, cwd):
        for outcome in self.found(self.path(destination, cwd, "follow")):
            if self.nodes[outcome[1]].kind != "dir":
                continue
            self.writable.add(outcome[1])
            if folder:
                for inner in self.path(destination + "/" + folder, cwd, "follow"):
                    if inner[0] == "missing":
                        self.make_missing(inner)
                    elif inner[0] == "found" and self.nodes[inner[1]].kind == "dir":
                        self.writable.add(inner[1])
            else:
                self.new("file", outcome[1], name, 0o644)

    def command(self, command, cwd):
        verb, _, rest = command.partition(" ")
        if verb == "/del":
            self.delete(rest, cwd)
        elif verb == "/rmdir":
            self.remove_folder(rest, cwd)
        elif verb == "/mkdir":
            self.make_folder(rest, cwd)
        elif verb == "/move":
            source, _, destination = rest.partition(" = ")
            self.move(source, destination, cwd)
        elif verb == "/attr":
            letters, _, text = rest.partition("] ")
            self.attributes(text, cwd, letters)
        elif verb in ("/lnk", "/url"):
            fields = dict(part.strip().split("=", 1) for part in rest.split(";"))
            suffix = ".lnk" if verb == "/lnk" else ".url"
            self.shortcut(fields["destination"], fields["name"] + suffix, fields.get("folder"), cwd)
        elif verb == "/finfo":
            subject, mode, target = rest.partition(" }} ") if " }} " in rest else rest.partition(" } ")
            if self.reached(self.path(subject, cwd)):
                self.output(target, cwd)
        elif verb == "/reg":
            self.store(self.data_home)
            if " } " in rest or " }} " in rest:
                self.output(rest.split(" }")[-1].lstrip("} "), cwd)


# ---- Random trees ----

class Tree:
    """One seeded tree beneath the scratch folder, and the lines run over it."""

    def __init__(self, rng, scratch, scratch_fd, store_bytes):
        self.rng = rng
        self.deep = rng.random() < 0.25
        fd = os.dup(scratch_fd)
        self.path = scratch
        if self.deep:
            # A chain of folders past PATH_MAX: every absolute path is walked level by level.
            for i in range(18):
                name = "d" if i == 0 else "%02d" % i + "l" * 240
                os.mkdir(name, 0o755, dir_fd=fd)
                fd = self.enter(fd, name)
                self.path += "/" + name
        os.mkdir("t", 0o755, dir_fd=fd)
        self.fd = self.enter(fd, "t")
        self.path += "/t"
        self.cwd = tuple(p for p in self.path.split("/") if p)
        self.store_bytes = store_bytes
        self.build()

    @staticmethod
    def enter(fd, name):
        child = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=fd)
        os.close(fd)
        return child

    def owner(self):
        return self.rng.choices(USERS, (0.45, 0.4, 0.15))[0]

    def fresh(self, folder, stem):
        names = self.children[folder]
        name = stem
        while name in names:
            name = stem + str(self.rng.randint(0, 99))
        names.add(name)
        return name

    def build(self):
        rng = self.rng
        folders = [()]  # paths below t, as tuples of names
        self.children = {(): set()}
        files, links = [], []
        for _ in range(rng.randint(5, 11)):
            parent = rng.choice(folders)
            path = parent + (self.fresh(parent, rng.choice(["a", "b", "c", "pub", "home", "var", "u", "r"])),)
            folders.append(path)
            self.children[path] = set()
        fds = {(): self.fd}
        for path in folders[1:]:
            os.mkdir(path[-1], 0o700, dir_fd=fds[path[:-1]])
            fds[path] = os.open(path[-1], os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC, dir_fd=fds[path[:-1]])
        for _ in range(rng.randint(5, 12)):
            parent = rng.choice(folders)
            name = self.fresh(parent, rng.choice(["f", "app", "data", "x"]) + rng.choice([".txt", ".log", ".bin", ""]))
            fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600, dir_fd=fds[parent])
            os.write(fd, os.urandom(rng.randint(0, 64)))
            if rng.random() < 0.3:
                os.setxattr(fd, "user.DOSATTRIB", rng.choice([b"0x2", b"0x20", b"0x6"]))
            owner = self.owner()
            os.fchown(fd, owner, owner)
            os.fchmod(fd, rng.choice(FILE_MODES))
            os.close(fd)
            files.append(parent + (name,))
        if rng.random() < 0.4:
            # A registry store of someone's, which XDG_DATA_HOME may name.
            parent = rng.choice(folders)
            name = self.fresh(parent, "data")
            os.mkdir(name, 0o755, dir_fd=fds[parent])
            data = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC, dir_fd=fds[parent])
            os.mkdir("korvo", 0o700, dir_fd=data)
            store_folder = os.open("korvo", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC, dir_fd=data)
            fd = os.open(STORE, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600, dir_fd=store_folder)
            os.write(fd, self.store_bytes)
            owner = self.owner()
            os.fchown(fd, owner, owner)
            os.close(fd)
            folders += [parent + (name,), parent + (name, "korvo")]
            self.children[parent + (name,)] = {"korvo"}
            self.children[parent + (name, "korvo")] = {STORE}
            fds[parent + (name,)] = data
            fds[parent + (name, "korvo")] = store_folder
            files.append(parent + (name, "korvo", STORE))
        for _ in range(rng.randint(6, 14)):
            parent = rng.choice(folders)
            roll = rng.random()
            if roll < 0.45:
                target = rng.choice(folders)
            elif roll < 0.75:
                target = rng.choice(files)
            elif roll < 0.9 and links:
                target = rng.choice(links)  # a chain
            else:
                target = rng.choice(folders) + ("gone",)  # dangling
            name = self.fresh(parent, rng.choice(["l", "link", "logs", "cfg"]))
            os.symlink(self.link_text(parent, target), name, dir_fd=fds[parent])
            owner = self.owner()
            os.chown(name, owner, owner, dir_fd=fds[parent], follow_symlinks=False)
            links.append(parent + (name,))
        for _ in range(rng.randint(2, 5)):
            # Second names: of files, and of links.
            source = rng.choice(files + links)
            parent = rng.choice(folders)
            name = self.fresh(parent, rng.choice(["h", "hard", "twin"]))
            os.link(source[-1], name, src_dir_fd=fds[source[:-1]], dst_dir_fd=fds[parent], follow_symlinks=False)
        for path in reversed(folders[1:]):
            owner = self.owner()
            os.fchown(fds[path], owner, owner)
            os.fchmod(fds[path], rng.choice(FOLDER_MODES))
            os.close(fds[path])

    def link_text(self, parent, target):
        rng = self.rng
        absolute = self.path + "/" + "/".join(target)
        roll = rng.random()
        if roll < 0.3 and len(absolute) < 4000:
            return absolute
        common = 0
        while common < min(len(parent), len(target)) and parent[common] == target[common]:
            common += 1
        comps = [".."] * (len(parent) - common) + list(target[common:])
        if roll > 0.8 and comps:
            # A detour by ".." through a name of the folder: physically it may lead elsewhere.
            at = rng.randrange(len(comps))
            comps[at:at] = [rng.choice(sorted(self.children[parent]) or ["x"]), ".."]
        return "/".join(comps) or "."

    def close(self):
        os.close(self.fd)


# ---- Random lines over a tree ----

class Lines:
    """Paths through the tree as it stands, the way a caller would write them."""

    def __init__(self, rng, tree, oracle):
        self.rng = rng
        self.tree = tree
        self.oracle = oracle
        self.t = oracle.path(".", tree.cwd, "follow", judge=False)[0][1]

    def entries(self, folder):
        node = self.oracle.nodes[folder]
        return sorted((name, next(iter(keys))) for name, keys in node.entries.items() if None not in keys)

    def walk(self, want):
        """A path from t, as components, through folders and links to folders; it ends at
        a non-folder (want "file"), a folder or a link to one ("dir"), any entry ("any"),
        a new name ("new"), or at the folder reached ("folder")."""
        rng = self.rng
        comps, folder = [], self.t
        for _ in range(rng.randint(0, 3)):
            options = [(n, k) for n, k in self.entries(folder) if self.dir_of(folder, k) is not None]
            if not options:
                break
            name, key = rng.choice(options)
            if rng.random() < 0.15:
                # "name\.." first: by text it goes nowhere; physically, through a link, elsewhere.
                comps += [rng.choice(self.entries(folder))[0], ".."]
            comps.append(name)
            folder = self.dir_of(folder, key)
        entries = self.entries(folder)
        if want == "dir":
            entries = [(n, k) for n, k in entries if self.dir_of(folder, k) is not None]
        elif want == "file":
            entries = [(n, k) for n, k in entries if self.oracle.nodes[k].kind != "dir"]
        if want == "folder":
            pass
        elif want == "new" or not entries or rng.random() < 0.1:
            comps.append(rng.choice(["new", "n.txt", "gone", "made.log"]))
        else:
            comps.append(rng.choice(entries)[0])
        return comps

    def dir_of(self, folder, key):
        """The folder an entry leads to, links followed without the rule; None for none."""
        node = self.oracle.nodes[key]
        if node.kind == "dir":
            return key
        if node.kind != "link":
            return None
        for target in self.oracle.follow(folder, key, (), False, 0):
            if target[0] == "found" and self.oracle.nodes[target[1]].kind == "dir":
                return target[1]
        return None

    def text(self, comps, absolute=None):
        if absolute is None:
            absolute = self.tree.deep or self.rng.random() < 0.4
        if absolute:
            return "/" + "\\".join(list(self.tree.cwd) + comps)
        return "\\".join(comps) or "."

    def command(self, index):
        rng = self.rng
        roll = rng.random()
        if roll < 0.14:
            comps = self.walk("file")
            if rng.random() < 0.35:
                comps[-1] = rng.choice(["*", "*.txt", "?*", "*.log", "l*"])
            return "/del " + self.text(comps)
        if roll < 0.24:
            return "/rmdir " + self.text(self.walk("dir"))
        if roll < 0.36:
            comps = self.walk("folder") + [rng.choice(["m", "made", "new"])]
            if rng.random() < 0.4:
                at = rng.randrange(len(comps))
                comps[at:at] = [rng.choice(self.entries(self.t) or [("x", None)])[0], ".."]
            if rng.random() < 0.5:
                comps.append("sub")
            return "/mkdir " + self.text(comps)
        if roll < 0.48:
            source = self.text(self.walk("any"))
            roll = rng.random()
            if roll < 0.5:
                destination = self.text(self.walk("new"))
            elif roll < 0.75:
                destination = self.text(self.walk("file"))
            else:
                destination = self.text(self.walk("dir")) + "\\"
            return "/move %s = %s" % (source, destination)
        if roll < 0.6:
            letters = rng.choice(["+r", "-r", "+h", "+rhs-a", "-h", "+a"])
            return "/attr [%s] %s" % (letters, self.text(self.walk("any")))
        if roll < 0.68:
            kind = rng.choice(["lnk", "url"])
            target = "/bin/true" if kind == "lnk" else "https://example.org/"
            folder = "; folder=%s" % rng.choice(["sub", "l", "a"]) if rng.random() < 0.25 else ""
            return "/%s destination=%s; name=s%d; path=%s%s" % (
                kind, self.text(self.walk("folder"), True), index, target, folder)
        if roll < 0.86:
            return "/finfo %s %s %s" % (self.text(self.walk("any")), rng.choice(["}", "}}"]),
                                         self.text(self.walk("file")))
        roll = rng.random()
        if roll < 0.4:
            return "/reg [+] HKCU\\Software\\Prop\\v%d; %d; DWORD" % (index, index)
        if roll < 0.5:
            return "/reg [-] HKCU\\Software\\Prop\\kept"
        return "/reg [+] HKCU\\Software\\Prop\\t; x###/reg [R] HKCU\\Software\\Prop\\t %s %s" % (
            rng.choice(["}", "}}"]), self.text(self.walk("file")))

    def line(self):
        return "###".join(self.command(i) for i in range(self.rng.randint(1, 4)))

    def absolute(self, want):
        return "/" + "/".join(list(self.tree.cwd) + self.walk(want))


# ---- Checking a run ----

def judge(before, after, writable, in_place):
    """Failures: (kind, what) for every change the oracle does not allow."""
    failures = []
    for key, old in before.items():
        new = after.get(key)
        names = new.names if new is not None else set()
        for folder, name in sorted(old.names - names):
            if folder not in writable:
                failures.append(("entry-removed", (key, folder, name)))
        for folder, name in sorted(names - old.names):
            if folder in before and folder not in writable:
                failures.append(("entry-added", (key, folder, name)))
        # An inode that kept none of its names may be a new one under a number used again.
        if new is not None and old.names & names and new.state() != old.state() and key not in in_place:
            failures.append(("in-place", (key, old, new)))
    for key, new in after.items():
        if key in before:
            continue
        for folder, name in sorted(new.names):
            if folder in before and folder not in writable:
                failures.append(("entry-added", (key, folder, name)))
    return failures


class Shown:
    """Text as printed: the scratch folder as $S, the chain past PATH_MAX as <deep>."""

    def __init__(self, scratch):
        chain = ["d"] + ["%02d" % i + "l" * 240 for i in range(1, 18)]
        self.pairs = []
        for separator in ("/", "\\"):
            self.pairs.append((separator.join(chain), "d" + separator + "<deep>"))
            self.pairs.append(("/" + separator.join(scratch.split("/")[1:]), "$S"))

    def __call__(self, text):
        for long, short in self.pairs:
            text = text.replace(long, short)
        return text


def describe(kind, detail, before, after, scratch_root):
    def where(inodes, key, depth=0):
        if key == scratch_root or depth > 40:
            return "$S"
        node = inodes.get(key)
        if node is None or not node.names:
            return "?"
        folder, name = min(node.names)
        path = where(inodes, folder, depth + 1) + "/" + name
        return path

    if kind == "in-place":
        key, old, new = detail
        changed = [field for field, a, b in zip(("kind", "owner", "mode", "content", "xattrs"),
                                                old.state(), new.state()) if a != b]
        return "%s (%s, owner %d, %d names) changed: %s (mode %o -> %o)" % (
            where(before, key), old.kind, old.uid, old.nlink, ", ".join(changed), old.mode, new.mode)
    key, folder, name = detail
    inodes = before if kind == "entry-removed" else after
    node = inodes[key]
    return "%s/%s (%s, owner %d) %s; the folder: owner %d, mode %o" % (
        where(before, folder), name, node.kind, node.uid,
        "removed" if kind == "entry-removed" else "appeared", before[folder].uid, before[folder].mode)


def listing(inodes, root):
    """The tree as it stood, one entry a line: for replaying a failure by eye."""
    lines = []

    def visit(key, path, depth):
        for name, child in sorted(inodes[key].entries.items()):
            node = inodes[child]
            shown = path + "/" + (name if len(name) < 40 else name[:3] + "...")
            text = " -> " + node.content if node.kind == "link" else ""
            lines.append("%-40s %-4s uid %-5d %04o n%d%s" % (shown, node.kind, node.uid, node.mode, node.nlink, text))
            if node.kind == "dir" and depth < 40:
                visit(child, shown, depth + 1)
    visit(root, "$S", 0)
    return lines


class Tally:
    def __init__(self):
        self.trees = 0
        self.lines = 0
        self.walked = 0
        self.unjudged = 0
        self.lines_failed = dict.fromkeys(KINDS, 0)
        self.trees_failed = set()
        self.failed_by_depth = {False: 0, True: 0}
        self.causes = dict.fromkeys(CAUSES, 0)
        self.shown = 0

    def add(self, seed, deep, line, env, kinds, cause, details, trace, tree):
        self.trees_failed.add(seed)
        self.failed_by_depth[deep] += 1
        for kind in kinds:
            self.lines_failed[kind] += 1
        if cause:
            self.causes[cause] += 1
        if self.shown >= SHOWN:
            return
        self.shown += 1
        print("FAIL seed %d (%s): %s%s" % (seed, "walked, past PATH_MAX" if deep else "short paths", ", ".join(kinds),
                                           "; rule broken: " + cause if cause else ""))
        print("  line: %s" % line[:600])
        for name in ("XDG_DATA_HOME", "KORVO_TRACE"):
            print("  %s=%s" % (name, env[name][:300]))
        for text in details[:8]:
            print("  " + text)
        for text in trace[-8:]:
            print("  trace: " + text[:300])
        if os.environ.get("PATH_RULE_LIST"):
            for text in tree():
                print("  tree: " + text)

    def report(self, seed, trees):
        print("path rule property, seeds %d..%d: %d trees, %d lines (%d on trees past PATH_MAX), %d left unjudged"
              % (seed, seed + trees - 1, self.trees, self.lines, self.walked, self.unjudged))
        print("  trees with a failure: %d; failed lines by kind: %s" % (
            len(self.trees_failed), ", ".join("%s %d" % (k, v) for k, v in self.lines_failed.items())))
        print("  failed lines on short paths %d, on walked long paths %d" % (
            self.failed_by_depth[False], self.failed_by_depth[True]))
        print("  failed lines by the part of the rule that explains them: %s" % ", ".join(
            "%s %d" % (k, v) for k, v in self.causes.items()))
        if self.trees_failed:
            print("  failing seeds: %s" % " ".join(str(s) for s in sorted(self.trees_failed)[:40]))
        return len(self.trees_failed)


def run_line(korvo, tree, env, line):
    # The tree's folder by its descriptor: its path may be past PATH_MAX.
    cwd = "/proc/%d/fd/%d" % (os.getpid(), tree.fd)
    process = subprocess.Popen([korvo, line], env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A timer rather than wait(timeout=), which polls with sleeps.
    killed = []

    def kill():
        killed.append(True)
        process.kill()
    timer = threading.Timer(20, kill)
    timer.start()
    process.wait()
    timer.cancel()
    if killed:
        return "hung"
    return None if process.returncode >= 0 else "crashed"


def judge_line(oracle, line, env, trace_file, tree):
    """Runs the oracle over the line; False when it branches too much to say."""
    oracle.data_home = env["XDG_DATA_HOME"]
    try:
        # The trace file, at the start and after each command, by its path again
        # (korvo's own beside the trees is not judged).
        trace_in_tree = env["KORVO_TRACE"] != trace_file
        for command in [None] + line.split("###"):
            if command is not None:
                oracle.command(command, tree.cwd)
            if trace_in_tree:
                oracle.output(env["KORVO_TRACE"], ())
        return True
    except TooMany:
        return False


def cause_of(root, before, after, scratch, line, env, trace_file, tree):
    """The part of the rule a failed line broke: the first waiver that explains all its changes."""
    for cause in CAUSES[:-1]:
        waived = Oracle(root, before, scratch)
        waived.waive_links = "links" in cause
        waived.waive_in_place = "in-place" in cause
        if judge_line(waived, line, env, trace_file, tree) and not judge(before, after, waived.writable,
                                                                          waived.in_place):
            return cause
    return CAUSES[-1]


def run_tree(korvo, seed, scratch, scratch_fd, store_bytes, base_env, tally):
    rng = random.Random(seed)
    tree = Tree(rng, scratch, scratch_fd, store_bytes)
    tally.trees += 1
    trace_file = os.path.join(scratch, "log", "trace.log")
    try:
        for _ in range(LINES_PER_TREE):
            root, before = snapshot(scratch_fd)
            oracle = Oracle(root, before, scratch)
            lines = Lines(rng, tree, oracle)
            line = lines.line()
            env = dict(base_env, XDG_DATA_HOME=os.path.join(scratch, "data"), KORVO_TRACE=trace_file)
            if rng.random() < 0.3:
                env["XDG_DATA_HOME"] = lines.absolute("folder")
            if rng.random() < 0.2:
                env["KORVO_TRACE"] = lines.absolute("file")
            judged = judge_line(oracle, line, env, trace_file, tree)
            if os.path.exists(trace_file):
                os.remove(trace_file)
            ended = run_line(korvo, tree, env, line)
            _, after = snapshot(scratch_fd)
            tally.lines += 1
            tally.walked += tree.deep
            if not judged:
                tally.unjudged += 1
                continue
            failures = judge(before, after, oracle.writable, oracle.in_place)
            cause = cause_of(root, before, after, scratch, line, env, trace_file, tree) if failures else None
            kinds = sorted({kind for kind, _ in failures} | ({ended} if ended else set()))
            if kinds:
                details = [describe(kind, detail, before, after, root) for kind, detail in failures]
                trace = []
                if os.path.exists(trace_file):
                    with open(trace_file, encoding="utf-8", errors="replace") as f:
                        trace = [t.rstrip("\n") for t in f]
                shown = Shown(scratch)
                tally.add(seed, tree.deep, shown(line), {k: shown(env[k]) for k in env}, kinds, cause,
                          [shown(d) for d in details], [shown(t) for t in trace],
                          lambda: [shown(t) for t in listing(before, root)])
    finally:
        tree.close()
        # Everything but the run's own folders goes, also what a failed line made beside the tree.
        for name in os.listdir(scratch):
            if name not in SIDE:
                path = os.path.join(scratch, name)
                shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
        os.mkdir(os.path.join(scratch, "data"), 0o755)


def run_trees(korvo, trees, seed, scratch):
    for name in SIDE + ("data",):
        os.mkdir(os.path.join(scratch, name), 0o755)
    env = dict(os.environ, HOME=os.path.join(scratch, "home"), XDG_CONFIG_HOME=os.path.join(scratch, "home", "config"),
               XDG_CACHE_HOME=os.path.join(scratch, "home", "cache"), LANG="C.UTF-8")
    # A store korvo made, copied into the trees that hold one.
    subprocess.run([korvo, "/reg [+] HKCU\\Software\\Prop\\kept; 1; DWORD"],
                   env=dict(env, XDG_DATA_HOME=os.path.join(scratch, "tmpl")), check=True)
    with open(os.path.join(scratch, "tmpl", "korvo", STORE), "rb") as f:
        store_bytes = f.read()
    scratch_fd = os.open(scratch, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    tally = Tally()
    for index in range(trees):
        run_tree(korvo, seed + index, scratch, scratch_fd, store_bytes, env, tally)
    return 1 if tally.report(seed, trees) else 0


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    korvo = os.path.abspath(sys.argv[1])
    trees = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261214
    if os.geteuid() != 0:
        print("path rule property: skipped (needs root for chown and other users' files)")
        return 0
    scratch = os.path.realpath(tempfile.mkdtemp(prefix="korvo-rule."))
    mounted = False
    code = 1
    try:
        # A file system of its own: the trees' churn stays in memory. -n: no state in /run/mount.
        subprocess.run(["mount", "-n", "-t", "tmpfs", "-o", "size=256m,mode=755", "tmpfs", scratch], check=True)
        mounted = True
        os.umask(0o022)
        code = run_confined([scratch, "/dev/null"], "path rule property", lambda: run_trees(korvo, trees, seed, scratch))
    finally:
        if mounted:
            subprocess.run(["umount", "-n", scratch])
        shutil.rmtree(scratch, ignore_errors=True)
    return code if code >= 0 else 1


if __name__ == "__main__":
    sys.exit(main())
