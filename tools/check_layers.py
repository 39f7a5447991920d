#!/usr/bin/env python3
"""Checks that the sources keep their layers: no file includes a header of a layer above its own.

    tools/check_layers.py [--root DIR] [--hacking FILE]

The layers are the rows of the table under "## Layers and targets" in HACKING.md, bottom up:
the first column names a folder under src/ (or a single file, such as src/main.cpp). A source
belongs to the row of the longest folder that holds it (src/shell/gtk/ before src/shell/); an
include written `#include "folder/..."` names the row of the longest folder that the path starts
with. A file may include its own row and the rows below it. An include of a folder under src/
that the table does not name, and a source outside every row, are errors too, so that a new
folder gets its place in the table before it is used. Includes without a folder in their path,
and includes of other roots (system headers, generated headers such as "build_settings.h"), play
no part. Exit status 0 when every include keeps the order, 1 otherwise, with one line per
offending include."""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TABLE_HEADING = "## Layers and targets"
FIRST_CELL = re.compile(r"^\|\s*`([^`]+)`")


class LayerError(Exception):
    pass


def read_layers(hacking_path):
    """The table's first-column paths, bottom up, as paths relative to the root."""
    with open(hacking_path, encoding="utf-8") as handle:
        lines = handle.read().splitlines()
    try:
        start = lines.index(TABLE_HEADING)
    except ValueError:
        raise LayerError("%s: no %r section" % (hacking_path, TABLE_HEADING)) from None
    layers = []
    in_table = False
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        match = FIRST_CELL.match(line)
        if match and match.group(1).startswith("src/"):
            layers.append(match.group(1))
    if not layers:
        raise LayerError("%s: the layer table names no folder under src/" % hacking_path)
    if len(set(layers)) != len(layers):
        raise LayerError("%s: the layer table names a folder twice" % hacking_path)
    return layers


def row_of(path, layers):
    """The index of the row that holds `path` (relative to the root), or None."""
    best, best_length = None, -1
    for index, layer in enumerate(layers):
        if layer.endswith("/"):
            holds = path.startswith(layer)
        else:
            holds = path == layer
        if holds and len(layer) > best_length:
            best, best_length = index, len(layer)
    return best


def check(root, layers):
    """The offending includes, one text each."""
    problems = []
    src = os.path.join(root, "src")
    top_folders = {name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name))}
    for directory, subdirectories, files in os.walk(src):
        subdirectories.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
            own = row_of(path, layers)
            if own is None:
                problems.append("%s: in no row of the layer table" % path)
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    match = INCLUDE.match(line)
                    if not match or "/" not in match.group(1):
                        continue
                    included = match.group(1)
                    if included.split("/", 1)[0] not in top_folders:
                        continue  # not a header of src/
                    target = row_of("src/" + included, layers)
                    if target is None:
                        problems.append("%s:%d: includes \"%s\", whose folder is in no row of "
                                        "the layer table" % (path, number, included))
                    elif target > own:
                        problems.append("%s:%d: includes \"%s\": %s is above %s"
                                        % (path, number, included, layers[target], layers[own]))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--root", default=here, help="the source tree (default: this one)")
    parser.add_argument("--hacking", help="the file with the layer table (default: ROOT/HACKING.md)")
    args = parser.parse_args()
    try:
        layers = read_layers(args.hacking or os.path.join(args.root, "HACKING.md"))
    except LayerError as error:
        print(error, file=sys.stderr)
        return 1
    problems = check(args.root, layers)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print("%d layers, bottom up: %s" % (len(layers), " < ".join(layers)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
