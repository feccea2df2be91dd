#!/usr/bin/env python3
"""Folders of src/ that include each other, directly or round a longer loop.

A folder here is a part of the layering: a feature (`features/ai`, with its own subfolders such
as `oauth/` and `openrouter/`), its widgets (`features/ai/ui`), `core`, `core/ui`, `theme`,
`theme/ui`, `l10n`, `cli`, the container (`.`) and the program's own `main.cpp` on top. Every "#include" of a
project header is an edge from the including file's part to the header's; parts that reach one
another form a cycle. Prints each cycle with one include that closes each of its edges, and
exits 1 when there is any. Usage: include-cycles.py [src]"""

import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
root = os.path.normpath(root)
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)



def part(folder):
    pieces = [] if folder in ("", ".") else folder.split("/")
    if not pieces:
        return "."
    keep = 2 if pieces[0] == "features" else 1
    base = "/".join(pieces[:keep])
    return base + "/ui" if "ui" in pieces[keep:] else base


edges = {}  # part -> {part: "file includes header"}
for here, _, files in os.walk(root):
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(here, name)
        folder = part(os.path.relpath(here, root))
        if folder == "." and name == "main.cpp":
            folder = "main"  # the program itself, above every library
        with open(path, encoding="utf-8", errors="replace") as source:
            for header in include.findall(source.read()):
                if not os.path.exists(os.path.join(root, header)):
                    continue  # a system or generated header
                target = part(os.path.dirname(header))
                if target != folder:
                    edges.setdefault(folder, {}).setdefault(
                        target, f"{os.path.relpath(path, root)} includes {header}")

# Tarjan's strongly connected components.
index, low, stack, on_stack, groups = {}, {}, [], set(), []


def visit(node):
    index[node] = low[node] = len(index)
    stack.append(node)
    on_stack.add(node)
    for other in edges.get(node, {}):
        if other not in index:
            visit(other)
            low[node] = min(low[node], low[other])
        elif other in on_stack:
            low[node] = min(low[node], index[other])
    if low[node] == index[node]:
        group = []
        while True:
            member = stack.pop()
            on_stack.discard(member)
            group.append(member)
            if member == node:
                break
        if len(group) > 1:
            groups.append(sorted(group))


sys.setrecursionlimit(10000)
for folder in sorted(set(edges) | {t for targets in edges.values() for t in targets}):
    if folder not in index:
        visit(folder)

for group in groups:
    print("cycle: " + " <-> ".join(group))
    members = set(group)
    for folder in group:
        for target, why in sorted(edges.get(folder, {}).items()):
            if target in members:
                print(f"    {folder} -> {target}: {why}")
sys.exit(1 if groups else 0)
