#!/usr/bin/python3
"""Checks the rooms inside one of our libraries: every file may include files of its own level and
of the levels below it, never one above, and no headers include each other round in a circle.

usage: check-rooms.py LIBRARY_DIR NAME LEVEL [LEVEL ...]
  LIBRARY_DIR  the library's folder, holding include/NAME/ and src/
  NAME         the folder its headers are included by: "line" for #include "line/..."
  LEVEL        one level, lowest first: its rooms (a folder, written "stages/") and its files at
               the library's root (written by name without extension, "Chain"), separated by
               spaces. Rooms sharing a level still may not include each other.

Prints every broken rule and exits 1, so the build stops before compiling the library.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


class Library:
    def __init__(self, folder, name, levels):
        self.folder = pathlib.Path(folder).resolve()
        self.name = name
        self.level_of_entry = {}
        for rank, level in enumerate(levels):
            for entry in level.split():
                self.level_of_entry[entry] = rank
        self.headers = self.folder / "include" / name
        self.sources = self.folder / "src"

    def files(self):
        for root in (self.headers, self.sources):
            if root.is_dir():
                yield from sorted(p for p in root.rglob("*") if p.suffix in (".h", ".cpp"))

    def key(self, path):
        """A file's place in the library: "stages/Gate" for both Gate.h and Gate.cpp."""
        root = self.headers if self.headers in path.parents else self.sources
        return path.relative_to(root).with_suffix("").as_posix()

    @staticmethod
    def room(key):
        return key.split("/")[0] + "/" if "/" in key else None

    def entry(self, key):
        return self.room(key) or key

    def level(self, key):
        return self.level_of_entry.get(self.entry(key))

    def resolve(self, path, included):
        """The library's own file an include names, or None for another library's or the system's."""
        if included.startswith(self.name + "/"):
            target = self.headers / included[len(self.name) + 1:]
        else:
            target = path.parent / included
        return target.resolve() if target.is_file() else None

    def relative(self, path):
        return path.relative_to(self.folder.parent).as_posix()


def check(library):
    problems = []
    header_edges = {}
    for path in library.files():
        key = library.key(path)
        own = library.level(key)
        if own is None:
            problems.append(f"{library.relative(path)}: {library.entry(key)} is in no level; name it in the "
                            f"library's linebird_rooms() levels")
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = library.resolve(path, included)
            if target is None:
                continue
            other = library.key(target)
            theirs = library.level(other)
            if path.suffix == ".h" and target.suffix == ".h":
                header_edges.setdefault(path.resolve(), set()).add(target)
            if theirs is None:
                continue
            if theirs > own:
                problems.append(f"{library.relative(path)} includes \"{included}\": {library.entry(other)} "
                                f"is a higher level than {library.entry(key)}")
            elif theirs == own and library.room(key) != library.room(other) and \
                    library.room(key) and library.room(other):
                problems.append(f"{library.relative(path)} includes \"{included}\": rooms "
                                f"{library.room(key)} and {library.room(other)} share a level and stay apart")
    problems.extend(circles(library, header_edges))
    return problems


def circles(library, edges):
    """Every circle of headers including each other, each reported once."""
    found, state = [], {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                circle = trail[trail.index(nxt):] + [nxt]
                found.append("headers include each other: " +
                             " -> ".join(library.relative(p) for p in circle))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    return found


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    problems = check(Library(argv[1], argv[2], argv[3:]))
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
