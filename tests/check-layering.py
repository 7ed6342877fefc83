#!/usr/bin/env python3
"""Checks the source layout: the folders of src/ include each other without a cycle, and no folder of
trimora_core includes the window's or the command line's code, or a widget header."""
import re
import sys
from pathlib import Path

CORE = {"util", "crop", "imageio", "batch", "joblist", "settings"}
FRONT_ENDS = {"app", "cli"}
WIDGET_HEADERS = re.compile(
    r"^Q(Widget|Application|MessageBox|PushButton|Label|TreeWidget|LineEdit|Dialog|FileDialog|ColorDialog|"
    r"InputDialog|ProgressBar|GroupBox|Frame|HeaderView|ScrollBar|Style|TextEdit|MainWindow|Layout|"
    r"VBoxLayout|HBoxLayout|GridLayout)$|^QtWidgets")


def main(src: Path) -> int:
    edges = {}
    problems = []
    for path in sorted(src.rglob("*")):
        # A file of a subfolder (imageio/formats/) belongs to its top folder.
        if path.suffix not in (".h", ".cpp") or len(path.relative_to(src).parts) < 2:
            continue
        folder = path.relative_to(src).parts[0]
        edges.setdefault(folder, set())
        for line in path.read_text(encoding="utf-8").splitlines():
            local = re.match(r'#include "(\w+)/', line)
            if local and local.group(1) != folder:
                edges[folder].add(local.group(1))
                if folder in CORE and local.group(1) in FRONT_ENDS:
                    problems.append(f"{path.relative_to(src)} (trimora_core) includes {local.group(1)}/")
            system = re.match(r"#include <([\w/]+)(\.h)?>", line)
            if folder in CORE and system and WIDGET_HEADERS.search(system.group(1)):
                problems.append(f"{path.relative_to(src)} (trimora_core) includes the widget header "
                                f"<{system.group(1)}>")

    # A folder may not reach itself through the folders it includes.
    def reaches(start, goal, seen):
        for nxt in edges.get(start, ()):
            if nxt == goal:
                return [start, nxt]
            if nxt not in seen:
                seen.add(nxt)
                path = reaches(nxt, goal, seen)
                if path:
                    return [start] + path
        return None

    for folder in sorted(edges):
        cycle = reaches(folder, folder, set())
        if cycle:
            problems.append("include cycle: " + " -> ".join(cycle))
            break

    for problem in problems:
        print(problem)
    print(f"{len(edges)} folders checked: " + ("layering broken" if problems else "no cycle, core free of widgets"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src")))
