#!/usr/bin/env python3
"""Refreshes fuzz/corpus/ with the command lines quoted in the tests and README,
plus lines aimed at the tree the fuzz target starts with. Run from anywhere."""
import hashlib
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent
corpus = root / "fuzz" / "corpus"
commands = re.compile(r"/(del|rmdir|mkdir|move|attr|lnk|url|reg|finfo|\?)", re.I)

lines = set()
literal = re.compile(r'L?"((?:[^"\\\n]|\\.)*)"')
for source in sorted((root / "tests").rglob("*.cpp")):
    for match in literal.finditer(source.read_text(encoding="utf-8")):
        text = match.group(1).encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")
        if commands.search(text):
            lines.add(text)
for match in re.finditer(r"`([^`\n]*)`|'(/[^'\n]*)'", (root / "README.md").read_text(encoding="utf-8")):
    text = match.group(1) or match.group(2) or ""
    if commands.search(text):
        lines.add(text)

# The fuzz target's own tree: commands that succeed and do real work.
lines.update([
    r"/del C:\Temp\*.tmp###/rmdir C:\Temp\Old###/mkdir C:\Temp\New\Deep",
    r"/move C:\Temp\a.txt = C:\Temp\b.tmp###/move C:\F1 = C:\F2\###/move \a = \c",
    r"/attr [+RHSA] x###/attr [-rhsa] C:\Temp###/attr [+Z] a",
    r"/finfo C:\Temp\a.txt } C:\Temp\out.txt###/finfo C:\Temp }} C:\Temp\out.txt",
    r"/finfo C:\Program\tool.exe } b.txt###/finfo C:\Temp\ёжик.txt } t\info",
    r"/reg [+] HKCU\Software\korvo\n; 5; DWORD###/reg [+] HKCU\Software\korvo\q; -9; REG_QWORD",
    r"/reg [R] HKCU\Software\korvo\text } C:\Temp\reg.txt###/reg [-] HKCU\Software\korvo\number",
    r"/reg [+] HKLM\Software\korvo\; x; REG_EXPAND_SZ###/reg [-] HKLM\Software\korvo\ ",
    r"/lnk destination=desktop; name=Tool; path=C:\Program\tool.exe; hotkey=CTRL+ALT+E; icon=C:\Program\tool.exe,0; workdir=C:\Program; folder=Tools; description=d; winstyle=max",
    r"/url destination=desktop; name=Home; path=https://example.org/?a=1; folder=Links###/url destination=C:\Temp; name=x; path=y",
    r"/del a###/del b.txt###/rmdir t###/mkdir t\u\v###/del t\u\*",
])

corpus.mkdir(exist_ok=True)
for old in corpus.iterdir():
    old.unlink()
for line in sorted(lines):
    data = line.encode("utf-8")
    (corpus / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)
print(f"{len(lines)} seeds in {corpus}")
