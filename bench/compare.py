#!/usr/bin/env python3
"""Whole-process comparisons of korvo with what a user would run instead.

Each comparison runs both sides in one hyperfine call (warm-up first, then
several runs each), checks once beforehand that both sides do the same work,
and reports the ratio of the medians. The Wine start-up, whose two sides differ
by less than the machine's load moves them, runs in several short calls that
take turns at going first, its medians over all of them. Prints a markdown
table; the raw hyperfine JSON files stay in the work folder. scripts/bench is
the entry point.

With --old-korvo (scripts/bench --against REV), every timed row also runs the
other revision's program in the same calls, the calls taking turns at which
side goes first, and the table gains the ratio new/old; a row more than 10%
slower than the other revision is marked.

With --floor (korvo_floor, bench/floor.c), rows 2-5 also time a program that
makes only the system calls korvo makes for the row, and the table gains
korvo's ratio to that floor: what korvo adds beyond the kernel's own work.
"""
import argparse
import json
import os
import pathlib
import re
import shlex
import shutil
import statistics
import subprocess
import sys

# DLLs that every Windows installation has; korvo may import nothing else.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
    "advapi32.dll", "version.dll", "shlwapi.dll", "msvcrt.dll", "comctl32.dll", "uuid.dll",
    "ntdll.dll", "ws2_32.dll", "rpcrt4.dll", "comdlg32.dll", "bcrypt.dll",
}
TREE_FOLDERS, TREE_FILES_EACH = 1000, 100
FLAT_FILES = 100_000


def parse():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--korvo", required=True, help="the Linux program")
    parser.add_argument("--korvo-exe", help="the x86_64 Windows program, run under Wine")
    parser.add_argument("--shipping-exe", help="the i686 Windows program that ships")
    parser.add_argument("--splitter-bench", help="the Google Benchmark program")
    parser.add_argument("--empty-exe", help="an empty wWinMain program from the same toolchain, run under Wine")
    parser.add_argument("--wine-run", help="cmake/wine-run")
    parser.add_argument("--line-memory", help="korvo_line_memory, for lines beyond what execve accepts")
    parser.add_argument("--work", required=True, help="scratch folder (a few hundred MB)")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--only", default="", help="comma-separated row numbers, such as 1,2")
    parser.add_argument("--old-korvo", help="the Linux program of the revision compared against")
    parser.add_argument("--old-korvo-exe", help="that revision's x86_64 Windows program")
    parser.add_argument("--old-line-memory", help="that revision's korvo_line_memory")
    parser.add_argument("--old-name", default="old", help="how the table names that revision")
    parser.add_argument("--floor", help="korvo_floor: the system calls of rows 2-5 alone, for korvo's ratio to them")
    return parser.parse_args()


OLD = " (old)"  # the label suffix of the other revision's commands
SLOWER = 1.10  # new/old beyond this is marked
FLOOR_AIM = 1.15  # korvo/floor beyond this is marked


def run(command, cwd=None, **kwargs):
    result = subprocess.run(command, cwd=cwd, **kwargs)
    if result.returncode != 0:
        shown = command if isinstance(command, str) else " ".join(command)
        sys.exit(f"failed with status {result.returncode}: {shown[:300]}")
    return result


def hyperfine(name, work, commands, runs, warmup=1, prepare=None, no_shell=False, cwd=None):
    """Times the named commands side by side; returns their wall-clock medians
    in seconds, and keeps their mean CPU time (user + system) in CPU."""
    out = pathlib.Path(work) / f"{name}.json"
    command = ["hyperfine", "--style", "basic", "--warmup", str(warmup), "--runs", str(runs),
               "--export-json", str(out)]
    if no_shell:
        command.append("-N")
    if prepare:
        command += ["--prepare", prepare]
    for label, line in commands:
        command += ["-n", label, line]
    run(command, cwd=cwd, stdout=subprocess.DEVNULL)
    results = json.loads(out.read_text())["results"]
    for result in results:
        CPU[result["command"]] = result["user"] + result["system"]
        USER[result["command"]] = result["user"]
    return {result["command"]: result["median"] for result in results}


CPU = {}
USER = {}  # mean user time alone: korvo's own work, without the kernel's share


def hyperfine_in_turns(name, work, commands, runs, rounds, **options):
    """Like hyperfine(), in `rounds` calls that alternate which command goes first,
    with the medians over the runs of all of them: load that comes and goes on a
    shared machine then falls on both sides alike, not on the one that ran while it
    lasted. The CPU time kept is the mean over the calls."""
    times = {label: [] for label, _ in commands}
    cpu = {label: [] for label, _ in commands}
    user = {label: [] for label, _ in commands}
    TURNS.clear()
    for turn in range(rounds):
        order = commands if turn % 2 == 0 else commands[::-1]
        hyperfine(f"{name}-{turn + 1}", work, order, runs=max(1, -(-runs // rounds)), **options)
        medians = {}
        for result in json.loads((pathlib.Path(work) / f"{name}-{turn + 1}.json").read_text())["results"]:
            times[result["command"]] += result["times"]
            cpu[result["command"]].append(result["user"] + result["system"])
            user[result["command"]].append(result["user"])
            medians[result["command"]] = result["median"]
        TURNS.append(medians)
    for label in cpu:
        CPU[label] = statistics.mean(cpu[label])
        USER[label] = statistics.mean(user[label])
    return {label: statistics.median(values) for label, values in times.items()}


TURNS = []  # each call's medians of the last hyperfine_in_turns


def spread(korvo, reference):
    """The lowest and highest ratio over the calls of the last hyperfine_in_turns."""
    ratios = [turn[korvo] / turn[reference] for turn in TURNS if turn.get(reference)]
    return f"{min(ratios):.2f}x–{max(ratios):.2f}x" if ratios else "—"


def timed(args, name, work, commands, runs, **options):
    """Times the commands; with another revision to compare, each korvo command
    (labelled korvo...) runs beside its old counterpart, in calls that take
    turns at going first."""
    if not args.old_korvo:
        return hyperfine(name, work, commands, runs, **options)
    both = list(commands)
    for label, line in commands:
        old = line
        for new_program, old_program in ((args.korvo_exe, args.old_korvo_exe), (args.korvo, args.old_korvo)):
            if new_program and old_program:
                old = old.replace(new_program, old_program)
        if label.startswith("korvo") and old != line:
            both.append((label + OLD, old))
    return hyperfine_in_turns(name, work, both, runs=max(runs, 4), rounds=4 if runs >= 4 else 2, **options)


def change(times, label="korvo", reference=None):
    """new/old of one command's time, when the other revision ran too, with the
    old revision's own ratio to the reference command beside it."""
    if label + OLD not in times:
        return None
    if reference is None:
        return times[label] / times[label + OLD]
    return times[label] / times[label + OLD], times[label + OLD] / times[reference]


def cpu_ratio(korvo, reference):
    """The CPU-time ratio: on a shared machine it shows what wall time hides."""
    return f" (CPU {CPU[korvo] / CPU[reference]:.2f}x)" if CPU.get(reference) else ""


def korvo_args(line, limit=100_000):
    """Splits a command line into arguments at single blanks, each under the
    per-argument limit; the program joins them with one blank again."""
    args, start = [], 0
    while len(line) - start > limit:
        cut = line.rindex(" ", start, start + limit)
        args.append(line[start:cut])
        start = cut + 1
    args.append(line[start:])
    return args


def quoted(args):
    return " ".join(shlex.quote(arg) for arg in args)


def make_tree(template):
    """1,000 folders of 100 files (100 bytes each), made once and hard-linked per run."""
    if (template / "done").exists():
        return
    shutil.rmtree(template, ignore_errors=True)
    payload = b"k" * 100
    for folder in range(TREE_FOLDERS):
        path = template / "tree" / f"f{folder:04d}"
        path.mkdir(parents=True)
        for file in range(TREE_FILES_EACH):
            (path / f"file{file:03d}.dat").write_bytes(payload)
    flat = template / "flat"
    flat.mkdir()
    for file in range(FLAT_FILES):
        (flat / f"n{file:06d}.{'tmp' if file % 2 == 0 else 'dat'}").write_bytes(payload)
    (template / "done").touch()


def count_files(path):
    return sum(len(files) for _, _, files in os.walk(path))


class Report:
    def __init__(self, old_name=None, floors=False):
        self.rows = []
        self.old_name = old_name
        self.floors = floors
        self.floor = {}  # row number: its floor cell

    def add_floor(self, number, times, label="korvo"):
        """The floor's time and korvo's ratio to it, for row `number`'s floor cell."""
        ratio = times[label] / times["floor"]
        cell = f"{ms(times['floor'])}; {ratio:.2f}x" + cpu_ratio(label, "floor")
        # The kernel's share is the same calls on both sides; user time shows what korvo adds.
        cell += f"; user time {ms(USER[label])} against {ms(USER['floor'])}"
        if ratio > FLOOR_AIM:
            cell += f" (above {FLOOR_AIM}x)"
        self.floor[number] = cell
        print(f"  {number}. floor: {cell}", file=sys.stderr)

    def add(self, number, benchmark, korvo, reference, ratio, target, met, versus=None, label=None):
        """versus: new/old against the other revision, for the last column; label: the
        korvo command whose CPU time new/old is shown beside it."""
        cpu = CPU[label] / CPU[label + OLD] if label and CPU.get(label + OLD) else None
        if versus is None:
            against = "—"
        else:
            # new/old, or new/old with the old revision's own ratio to the other command.
            versus, old_ratio = versus if isinstance(versus, tuple) else (versus, None)
            against = f"{versus:.2f}x" + (" **slower**" if versus > SLOWER else "")
            if cpu:
                against += f" (CPU {cpu:.2f}x)"
            if old_ratio is not None:
                shown = old_ratio if isinstance(old_ratio, str) else f"{old_ratio:.2f}x"
                against += f" (old: {shown})"
        self.rows.append((number, benchmark, korvo, reference, ratio, target, "yes" if met else "**no**", against))
        shown = f"; new/old {against}" if self.old_name else ""
        print(f"  {number}. {benchmark}: {ratio} (target {target}){shown}", file=sys.stderr)

    def markdown(self):
        head = "| # | benchmark | korvo | compared with | ratio | target | met |"
        rule = "|---|---|---|---|---|---|---|"
        if self.floors:
            head += f" floor: the system calls alone; korvo/floor (aim ≤ {FLOOR_AIM}x) |"
            rule += "---|"
        if self.old_name:
            head += f" new/old ({self.old_name}) |"
            rule += "---|"
        lines = [head, rule]
        for number, benchmark, korvo, reference, ratio, target, met, against in self.rows:
            line = f"| {number} | {benchmark} | {korvo} | {reference} | {ratio} | {target} | {met} |"
            if self.floors:
                line += f" {self.floor.get(number, '—')} |"
            lines.append(line + (f" {against} |" if self.old_name else ""))
        return "\n".join(lines)


def ms(seconds):
    return f"{seconds * 1000:.1f} ms" if seconds < 10 else f"{seconds:.1f} s"


def start_up(args, report, work):
    cwd = work / "start"
    cwd.mkdir(exist_ok=True)
    times = timed(args, "1-start-up", work, [("korvo", f"{args.korvo} '/del missing'"), ("true", "/bin/true")],
                  runs=max(args.runs * 20, 100), warmup=20, no_shell=True, cwd=cwd)
    ratio = times["korvo"] / times["true"]
    report.add("1", "start-up: `korvo '/del missing'`", ms(times["korvo"]), f"`/bin/true` {ms(times['true'])}",
               f"{ratio:.2f}x" + cpu_ratio("korvo", "true"), "≤ 1.3x", ratio <= 1.3, change(times, "korvo", "true"), "korvo")


def floor(args, mode):
    """The row's floor command, when there is a floor program: the same system
    calls as korvo makes for the row, in a program that does nothing else."""
    return [("floor", f"{args.floor} {mode}")] if args.floor else []


def mkdir_batch(args, report, work):
    cwd = work / "mkdir"
    cwd.mkdir(exist_ok=True)
    names = [f"mk\\d{i:04d}" for i in range(5000)]
    line = "###".join(f"/mkdir {name}" for name in names)
    (cwd / "list.txt").write_text("\n".join(name.replace("\\", "/") for name in names) + "\n")
    korvo = f"{args.korvo} {quoted(korvo_args(line))}"
    xargs = "xargs mkdir -p < list.txt"
    commands = [("korvo", korvo), ("xargs", xargs)] + floor(args, "mkdir mk 5000")
    for _, command in commands:
        shutil.rmtree(cwd / "mk", ignore_errors=True)
        run(command, cwd=cwd, shell=True)
        assert len(list((cwd / "mk").iterdir())) == 5000, command
    times = timed(args, "2-mkdir", work, commands, runs=args.runs, prepare="rm -rf mk", cwd=cwd)
    if args.floor:
        report.add_floor("2", times)
    ratio = times["korvo"] / times["xargs"]
    report.add("2", "5,000 `/mkdir` commands in one line", ms(times["korvo"]),
               f"`xargs mkdir -p` {ms(times['xargs'])}", f"{ratio:.2f}x" + cpu_ratio("korvo", "xargs"), "≤ 0.8x",
               ratio <= 0.8, change(times, "korvo", "xargs"), "korvo")


def count_folders(cwd, top):
    """Folders in the tree at top, counted by find, which no path length stops."""
    found = run(["find", top, "-type", "d"], cwd=cwd, capture_output=True, text=True).stdout
    return len(found.splitlines())


def deep_mkdir(args, report, work):
    """One /mkdir of a very deep path against `mkdir -p`: each level must cost
    the same at any depth. korvo names a level by its whole path, as Windows
    does, so it makes the levels up to the system's longest path and refuses
    the rest; the second row compares equal work inside that limit."""
    cwd = work / "deep"
    cwd.mkdir(exist_ok=True)
    rows = [("16", 64_000, "a 64,000-level `/mkdir`"), ("17", 2_000, "a 2,000-level `/mkdir` (same levels made)")]
    for number, levels, title in rows:
        korvo = f"{args.korvo} {shlex.quote('/mkdir ' + chr(92).join(['d'] * levels))}"
        mkdir = f"mkdir -p {'/'.join(['d'] * levels)}"
        made = {}
        for label, command in (("korvo", korvo), ("mkdir", mkdir)):
            run("rm -rf d", cwd=cwd, shell=True)  # Python's rmtree recurses once per level
            run(command, cwd=cwd, shell=True)
            made[label] = count_folders(cwd, "d")
        assert made["korvo"] >= min(levels, 2000), made
        if levels <= 2000:
            assert made["korvo"] == made["mkdir"] == levels, made
        times = timed(args, f"{number}-mkdir-{levels}", work, [("korvo", korvo), ("mkdir", mkdir)], runs=args.runs,
                      prepare="rm -rf d", cwd=cwd)
        ratio = times["korvo"] / times["mkdir"]
        report.add(number, title, f"{ms(times['korvo'])}, {made['korvo']:,} levels made",
                   f"`mkdir -p` {ms(times['mkdir'])}, {made['mkdir']:,} levels made",
                   f"{ratio:.2f}x" + cpu_ratio("korvo", "mkdir"), "≤ 1.5x", ratio <= 1.5, change(times, "korvo", "mkdir"), "korvo")
    run("rm -rf d", cwd=cwd, shell=True)


def dry_deep_mkdir(args, report, work):
    """A dry run of an 8,000-level /mkdir against the real run of it: each level of a dry run
    must cost the same at any depth, as it does for the real run (the trace's lines, which
    name every level by its whole path, go to /dev/null)."""
    cwd = work / "dry-deep"
    cwd.mkdir(exist_ok=True)
    levels = 8_000
    line = shlex.quote("/mkdir " + chr(92).join(["d"] * levels))
    dry = f"KORVO_DRY_RUN=1 {args.korvo} {line} 2>/dev/null"
    real = f"{args.korvo} {line}"
    run("rm -rf d", cwd=cwd, shell=True)
    trace = run(f"KORVO_DRY_RUN=1 {args.korvo} {line}", cwd=cwd, shell=True, capture_output=True, text=True).stderr
    made = trace.count("would: create folder ")
    assert made == levels and not (cwd / "d").exists(), made
    run(real, cwd=cwd, shell=True)
    assert count_folders(cwd, "d") == levels
    run("rm -rf d", cwd=cwd, shell=True)
    times = timed(args, "18-dry-mkdir", work, [("korvo dry", dry), ("korvo", real)], runs=args.runs,
                  prepare="rm -rf d", cwd=cwd)
    ratio = times["korvo dry"] / times["korvo"]
    report.add("18", "a dry run of an 8,000-level `/mkdir`", f"{ms(times['korvo dry'])}, {made:,} levels foreseen",
               f"the real run {ms(times['korvo'])}", f"{ratio:.2f}x" + cpu_ratio("korvo dry", "korvo"), "≤ 3x",
               ratio <= 3, change(times, "korvo dry", "korvo"), "korvo dry")
    run("rm -rf d", cwd=cwd, shell=True)


def tree_ops(args, report, work, which):
    template = work / "template"
    make_tree(template)
    cwd = work / "trees"
    cwd.mkdir(exist_ok=True)
    runs = max(3, args.runs // 2)
    if "3" in which:
        prepare = f"rm -rf tree && cp -al {template}/tree tree"
        korvo, rm = f"{args.korvo} '/rmdir tree'", "rm -rf tree"
        commands = [("korvo", korvo), ("rm", rm)] + floor(args, "rmdir tree")
        for _, command in commands:
            run(prepare, cwd=cwd, shell=True)
            run(command, cwd=cwd, shell=True)
            assert not (cwd / "tree").exists(), command
        times = timed(args, "3-rmdir", work, commands, runs=runs, prepare=prepare, cwd=cwd)
        if args.floor:
            report.add_floor("3", times)
        ratio = times["korvo"] / times["rm"]
        report.add("3", "`/rmdir` of 100,000 files in 1,000 folders", ms(times["korvo"]),
                   f"`rm -rf` {ms(times['rm'])}", f"{ratio:.2f}x" + cpu_ratio("korvo", "rm"), "≤ 0.8x", ratio <= 0.8,
                   change(times, "korvo", "rm"), "korvo")
    if "4" in which:
        prepare = f"rm -rf flat && cp -al {template}/flat flat"
        korvo, find = f"{args.korvo} '/del flat\\*.tmp'", "find flat -name '*.tmp' -delete"
        commands = [("korvo", korvo), ("find", find)] + floor(args, "del flat .tmp")
        for _, command in commands:
            run(prepare, cwd=cwd, shell=True)
            run(command, cwd=cwd, shell=True)
            assert count_files(cwd / "flat") == FLAT_FILES // 2, command
        times = timed(args, "4-del", work, commands, runs=runs, prepare=prepare, cwd=cwd)
        if args.floor:
            report.add_floor("4", times)
        ratio = times["korvo"] / times["find"]
        report.add("4", "`/del flat\\*.tmp`, 100,000 files, half matching", ms(times["korvo"]),
                   f"`find -name '*.tmp' -delete` {ms(times['find'])}", f"{ratio:.2f}x" + cpu_ratio("korvo", "find"),
                   "≤ 0.65x", ratio <= 0.65, change(times, "korvo", "find"), "korvo")
    if "5" in which:
        run(f"rm -rf tree && cp -al {template}/tree tree", cwd=cwd, shell=True)
        korvo, du = f"{args.korvo} '/finfo tree }} info.txt'", "du -sb tree"
        run(korvo, cwd=cwd, shell=True)
        sizes = (cwd / "info.txt").read_text(errors="replace").split("#")
        du_size = run(du, cwd=cwd, shell=True, capture_output=True, text=True).stdout.split()[0]
        expected = TREE_FOLDERS * TREE_FILES_EACH * 100
        assert sizes[8] == str(expected), sizes
        commands = [("korvo", korvo), ("du", du)] + floor(args, "size tree floor.txt")
        if args.floor:
            run(commands[-1][1], cwd=cwd, shell=True)
            assert (cwd / "floor.txt").read_text() == str(expected)
        times = timed(args, "5-finfo", work, commands, runs=args.runs, cwd=cwd)
        if args.floor:
            report.add_floor("5", times)
        ratio = times["korvo"] / times["du"]
        report.add("5", "`/finfo` of the 100,000-file tree", ms(times["korvo"]),
                   f"`du -sb` {ms(times['du'])} ({du_size} bytes with folders; korvo: {expected} in files)",
                   f"{ratio:.2f}x" + cpu_ratio("korvo", "du"), "≤ 0.8x", ratio <= 0.8, change(times, "korvo", "du"), "korvo")


def wine_batch(args, report, work):
    if not args.korvo_exe or not args.wine_run or not os.path.exists(args.korvo_exe):
        print("  6, 7: skipped (no korvo.exe or Wine)", file=sys.stderr)
        return
    cwd = work / "wine"
    cwd.mkdir(exist_ok=True)
    units = 250  # four commands each: 1,000 commands
    template = cwd / "w0"
    shutil.rmtree(template, ignore_errors=True)
    template.mkdir()
    for i in range(units):
        (template / f"f{i}.txt").write_text("korvo\n")
    # Make a folder, move a file into it, delete the file, remove the folder:
    # work all three can do (Wine's scripting runtime cannot move folders).
    korvo_line, vbs, cmd = [], ['Set fso = CreateObject("Scripting.FileSystemObject")'], ["@echo off"]
    for i in range(units):
        korvo_line += [f"/mkdir w\\a{i}", f"/move w\\f{i}.txt = w\\a{i}\\f{i}.txt", f"/del w\\a{i}\\f{i}.txt",
                       f"/rmdir w\\a{i}"]
        vbs += [f'fso.CreateFolder "w\\a{i}"', f'fso.MoveFile "w\\f{i}.txt", "w\\a{i}\\f{i}.txt"',
                f'fso.DeleteFile "w\\a{i}\\f{i}.txt", True', f'fso.DeleteFolder "w\\a{i}", True']
        cmd += [f"md w\\a{i}", f"move w\\f{i}.txt w\\a{i}\\f{i}.txt >nul", f"del /f w\\a{i}\\f{i}.txt",
                f"rd /s /q w\\a{i}"]
    (cwd / "batch.vbs").write_text("\r\n".join(vbs) + "\r\n")
    (cwd / "batch.cmd").write_text("\r\n".join(cmd) + "\r\n")
    (cwd / "empty.vbs").write_text(vbs[0] + "\r\n")
    line = "###".join(korvo_line)
    assert len(line) < 32_000, "a Windows command line holds 32,767 characters"
    # Wine joins the arguments with one blank; one blank inside each command.
    wine = args.wine_run
    commands = [
        ("korvo.exe", f"{wine} {args.korvo_exe} {quoted(line.split(' '))}"),
        ("cscript", f"{wine} cscript //nologo batch.vbs"),
        ("cmd", f"{wine} cmd /c batch.cmd"),
    ]
    # The same programs doing nothing: what a Wine process start costs each.
    starts = [
        ("korvo.exe start", f"{wine} {args.korvo_exe} /del missing"),
        ("cscript start", f"{wine} cscript //nologo empty.vbs"),
        ("cmd start", f"{wine} cmd /c exit"),
    ]
    prepare = "rm -rf w && cp -r w0 w"
    # Each side must leave w empty; a probe without the last two commands
    # shows that korvo.exe really did the work on the way.
    for label, command in commands:
        run(prepare, cwd=cwd, shell=True)
        run(command, cwd=cwd, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert not any((cwd / "w").iterdir()), (label, sorted((cwd / "w").iterdir())[:3])
    probe = "###".join(korvo_line[:-2])
    run(prepare, cwd=cwd, shell=True)
    run(f"{wine} {args.korvo_exe} {quoted(probe.split(' '))}", cwd=cwd, shell=True)
    assert (cwd / "w" / f"a{units - 1}" / f"f{units - 1}.txt").is_file(), "korvo.exe did not do the work"
    times = timed(args, "6-wine", work, commands + starts, runs=max(3, args.runs // 2), prepare=prepare, cwd=cwd)
    script = times["cscript"] / times["korvo.exe"]
    builtins = times["cmd"] / times["korvo.exe"]
    net = lambda name: max(times[name] - times[name.replace(OLD, "") + " start" + (OLD if OLD in name else "")], 1e-3)
    report.add("6", "Wine: 1,000 commands (mkdir, move, del, rmdir ×250) by korvo.exe", ms(times["korvo.exe"]),
               f"VBScript via `cscript` {ms(times['cscript'])}; `cmd.exe` built-ins {ms(times['cmd'])}; "
               f"process starts alone: korvo.exe {ms(times['korvo.exe start'])}, cscript "
               f"{ms(times['cscript start'])}, cmd {ms(times['cmd start'])}",
               f"{script:.1f}x faster than cscript, {builtins:.1f}x than cmd; beyond the start: "
               f"{net('cscript') / net('korvo.exe'):.1f}x and {net('cmd') / net('korvo.exe'):.1f}x",
               "≥ 10x vs cscript", script >= 10, change(times, "korvo.exe"), "korvo.exe")
    # What each command costs once the process runs: the batch less the program's own start.
    per_command = net("korvo.exe") / net("cscript")
    versus = None
    if "korvo.exe" + OLD in times:
        versus = net("korvo.exe") / net("korvo.exe" + OLD), net("korvo.exe" + OLD) / net("cscript")
    report.add("7", "Wine: per-command cost beyond the start, the same 1,000 commands",
               f"{net('korvo.exe') / 1000 * 1e6:.0f} µs per command",
               f"VBScript via `cscript` {net('cscript') / 1000 * 1e6:.0f} µs per command",
               # No CPU ratio: the script host's work runs in a process hyperfine does not see.
               f"{per_command:.2f}x", "≤ 0.5x", per_command <= 0.5, versus)


def wine_start_up(args, report, work):
    """korvo.exe running one command that finds nothing, against a GUI program that does nothing: what
    korvo adds to a Wine process start (libraries loaded, C runtime, reading the line)."""
    if not (args.korvo_exe and args.empty_exe and args.wine_run and os.path.exists(args.empty_exe)):
        print("  8: skipped (no korvo.exe, empty program or Wine)", file=sys.stderr)
        return
    cwd = work / "wine-start"
    cwd.mkdir(exist_ok=True)
    wine = args.wine_run
    commands = [("korvo.exe", f"{wine} {args.korvo_exe} /del missing"), ("empty", f"{wine} {args.empty_exe}")]
    if args.old_korvo_exe:
        commands.append(("korvo.exe" + OLD, f"{wine} {args.old_korvo_exe} /del missing"))
    times = hyperfine_in_turns("8-wine-start", work, commands, runs=max(args.runs * 3, 20), rounds=6, warmup=3,
                               no_shell=True, cwd=cwd)
    ratio = times["korvo.exe"] / times["empty"]
    # The median of all calls' runs, and the lowest and highest of the calls' own ratios.
    report.add("8", "Wine start-up: `korvo.exe /del missing` (6 calls taking turns at going first)",
               ms(times["korvo.exe"]), f"empty `wWinMain` program, same toolchain {ms(times['empty'])}",
               f"{ratio:.2f}x (calls {spread('korvo.exe', 'empty')})" + cpu_ratio("korvo.exe", "empty"), "≤ 1.05x",
               ratio <= 1.05, change(times, "korvo.exe", "empty"), "korvo.exe")


def memory_and_size(args, report, work):
    cwd = work / "memory"
    cwd.mkdir(exist_ok=True)
    # Short commands: the whole line must fit the 2 MiB the kernel allows argv.
    line = "###".join(f"/del m{i:05d}" for i in range(100_000))
    argv = [args.korvo] + korvo_args(line)
    result = subprocess.run(["/usr/bin/time", "-v"] + argv, cwd=cwd, capture_output=True, text=True, check=True)
    rss_kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1))
    seconds = re.search(r"Elapsed \(wall clock\) time.*: (\S+)", result.stderr).group(1)
    baseline = subprocess.run(["/usr/bin/time", "-v", args.korvo, "/del missing"], cwd=cwd, capture_output=True,
                              text=True, check=True)
    base_kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", baseline.stderr).group(1))
    versus = None
    if args.old_korvo:
        versus = peak_rss([args.korvo] + argv[1:], cwd) / peak_rss([args.old_korvo] + argv[1:], cwd)
    report.add("9", f"peak memory, 100,000 `/del` commands ({len(line):,} characters, {len(argv) - 1} arguments)",
               f"{rss_kib / 1024:.1f} MiB (in {seconds})", f"one command: {base_kib / 1024:.1f} MiB",
               f"{rss_kib / 1024 / 64:.2f} of the limit", "< 64 MiB", rss_kib < 64 * 1024, versus)
    if args.shipping_exe and os.path.exists(args.shipping_exe):
        size = os.path.getsize(args.shipping_exe)
        stripped = work / "korvo-stripped.exe"
        run(["i686-w64-mingw32-strip", "-o", str(stripped), args.shipping_exe])
        dump = run(["objdump", "-p", args.shipping_exe], capture_output=True, text=True).stdout
        dlls = sorted({name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)})
        foreign = [dll for dll in dlls if dll not in SYSTEM_DLLS and not dll.startswith("api-ms-win-")]
        report.add("10", "shipping exe (i686, MinSizeRel, static)",
                   f"{size / 1024:.0f} KiB as built; {stripped.stat().st_size / 1024:.0f} KiB stripped",
                   "imports: " + ", ".join(dlls), f"{size / 1048576:.2f} MiB; non-system DLLs: {', '.join(foreign) or 'none'}",
                   "< 1 MiB, system DLLs only", size < 1048576 and not foreign)


def peak_rss(argv, cwd, **kwargs):
    """Peak resident memory of one run in bytes, from GNU time."""
    result = subprocess.run(["/usr/bin/time", "-v"] + argv, cwd=cwd, capture_output=True, text=True, check=True,
                            **kwargs)
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1)) * 1024


def raise_stack_limit():
    # The kernel lets argv take a quarter of the stack limit, at most 6 MiB.
    import resource
    resource.setrlimit(resource.RLIMIT_STACK, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def line_memory(args, report, work):
    """Peak memory per byte of command line, above the start-up cost: one command
    as long as the line (its path, its error) and many short commands. Lines up
    to the 6 MiB execve allows run as the program; longer ones through
    korvo_line_memory, which hands main's code the same argv from a file."""
    cwd = work / "line-memory"
    cwd.mkdir(exist_ok=True)
    shapes = {
        "one `/del` of the whole line": lambda size: "/del " + " ".join(["x" * 9990] * (size // 9991)),
        "short `/del` commands": lambda size: "###".join(f"/del m{i:07d}" for i in range(size // 16)),
    }
    def per_byte(program, line_memory, line):
        """Peak bytes per line byte above the start-up; nothing when the program is missing."""
        if len(line) < 6_000_000:
            if not program:
                return None
            peak = peak_rss([program] + korvo_args(line), cwd, preexec_fn=raise_stack_limit)
            start = peak_rss([program, "/del missing"], cwd)
        else:
            if not line_memory or not os.path.exists(line_memory):
                return None
            (cwd / "line.txt").write_text(line)
            (cwd / "empty.txt").write_text("/del missing")
            peak = peak_rss([line_memory, "line.txt"], cwd)
            start = peak_rss([line_memory, "empty.txt"], cwd)
        return peak, start, (peak - start) / len(line.encode())

    number = 12
    for label, make in shapes.items():
        for size in (5_900_000, 20_000_000):
            line = make(size)
            measured = per_byte(args.korvo, args.line_memory, line)
            if measured:
                peak, start, per = measured
                old = per_byte(args.old_korvo, args.old_line_memory, line) if args.old_korvo else None
                how = "korvo" if size < 6_000_000 else "in process"
                report.add(str(number), f"peak memory per line byte: {label}, {len(line) / 1e6:.1f} MB ({how})",
                           f"{peak / 2**20:.1f} MiB", f"start-up {start / 2**20:.1f} MiB",
                           f"{per:.1f} bytes per byte", "≤ 10", per <= 10,
                           (per / old[2], f"{old[2]:.1f} bytes per byte") if old else None)
            number += 1


def splitter(args, report, work):
    if not args.splitter_bench:
        return
    out = work / "splitter.json"
    run([args.splitter_bench, "--benchmark_min_time=0.2", f"--benchmark_out={out}", "--benchmark_out_format=json"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rates = []
    for result in json.loads(out.read_text())["benchmarks"]:
        items = result.get("items_per_second", 0)
        rate = f"{items / 1e6:.2f} M/s" if items >= 1e6 else f"{items / 1e3:.0f} k/s"
        rates.append(f"`{result['name']}` {rate}")
    report.add("11", "in process (Google Benchmark): split, recognise, run over a do-nothing platform", "—", "—",
               "commands: " + "; ".join(rates), "—", True)


def main():
    args = parse()
    work = pathlib.Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    for name in ("korvo", "korvo_exe", "empty_exe", "shipping_exe", "splitter_bench", "wine_run", "line_memory",
                 "old_korvo", "old_korvo_exe", "old_line_memory", "floor"):
        if getattr(args, name):
            setattr(args, name, str(pathlib.Path(getattr(args, name)).resolve()))
    only = set(args.only.split(",")) - {""}
    # Rows are numbered in the order they are printed; a group runs when any of its rows is asked for.
    wanted = lambda *numbers: not only or any(str(number) in only for number in numbers)
    report = Report(args.old_name if args.old_korvo else None, floors=bool(args.floor))
    if wanted(1):
        start_up(args, report, work)
    if wanted(2):
        mkdir_batch(args, report, work)
    tree = {str(n) for n in (3, 4, 5) if wanted(n)}
    if tree:
        tree_ops(args, report, work, tree)
    if wanted(6, 7):
        wine_batch(args, report, work)
    if wanted(8):
        wine_start_up(args, report, work)
    if wanted(9, 10):
        memory_and_size(args, report, work)
    if wanted(11):
        splitter(args, report, work)
    if wanted(12, 13, 14, 15):
        line_memory(args, report, work)
    if wanted(16, 17):
        deep_mkdir(args, report, work)
    if wanted(18):
        dry_deep_mkdir(args, report, work)
    print(report.markdown())


if __name__ == "__main__":
    main()
