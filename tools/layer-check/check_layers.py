#!/usr/bin/env python3
"""Lists the includes inside scenorama/ that run upward across its layers.

The layers, bottom to top: access (the host's services and the attribute model access), render, scene, routing, instruments, ui, automation, shell. A source file of one
layer may include headers of its own layer and of the layers below it. An include of a higher
layer is an upward include: the lower layer declares a port that the higher one installs.

  check_layers.py [--write-baseline] [--list] [--root <folder named scenorama>]

The known upward includes of today are in baseline.txt; the check fails on any upward include
that is not in it (a new one) and on a baseline line that no longer occurs (the baseline is
brought down with the code: run with --write-baseline). Tests are listed apart and do not fail
the check. It prints the number of port interfaces (classes named ...Port).

Below the component, the platform (platform/) and the stand-in host's libraries (host/) include
none of the component's headers (scenorama/..., the generated scenorama/ids.h among them): the
host learns what it needs of a component at run time (its resources, its interfaces). Their
tests may; so may the program host/app, which names the commands of the component it runs.
Any other such include fails the check; there is no baseline for them.
"""
import os
import posixpath
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCENORAMA = os.path.join(ROOT, "scenorama")
BASELINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "baseline.txt")

LAYERS = ["access", "render", "scene", "routing", "instruments", "ui", "automation", "shell"]
# Every form of include: "..." and <...>, with or without spaces after the hash.
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
PORT = re.compile(r"\bclass\s+(\w+Port)\b\s*(?:final\s*)?[:{]")
SOURCES = (".h", ".hpp", ".cpp", ".cc")


def layer_of_include(spelled, including_dir, root):
    """The layer of an included header, or None when it is not one of the component's.

    The path is normalised first ("scenorama/ui/../automation/x.h" names automation); a path
    relative to the including file ("../../automation/include/scenorama/automation/x.h") is
    resolved against its folder; otherwise the first "scenorama/<layer>/" in it decides."""
    candidates = [posixpath.normpath(spelled.replace("\\", "/"))]
    if not spelled.startswith("scenorama/"):
        resolved = os.path.normpath(os.path.join(including_dir, spelled))
        candidates.append(os.path.relpath(resolved, os.path.dirname(root)).replace(os.sep, "/"))
    for path in candidates:
        parts = path.split("/")
        for i in range(len(parts) - 1):
            if parts[i] == "scenorama" and parts[i + 1] in LAYERS:
                # A header below an include root names its layer after "include/scenorama/".
                rest = parts[i + 1:]
                if "include" in rest and rest.index("include") + 2 < len(rest) \
                        and rest[rest.index("include") + 1] == "scenorama":
                    layer = rest[rest.index("include") + 2]
                    return layer if layer in LAYERS else rest[0]
                return rest[0]
    return None


def layer_of_file(rel):
    # rel: path below scenorama/, e.g. "ui/navigator/src/track_items.cpp"
    top = rel.split(os.sep, 1)[0]
    return top if top in LAYERS else None


def scan(root=SCENORAMA):
    upward, tests, ports = [], [], set()
    for base, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            full = os.path.join(base, name)
            rel = os.path.relpath(full, root)
            own = layer_of_file(rel)
            if own is None:
                continue
            is_test = os.sep + "tests" + os.sep in os.sep + rel
            with open(full, encoding="utf-8", errors="replace") as handle:
                for line in handle:
                    if not is_test:
                        for port in PORT.findall(line):
                            ports.add(port)
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = layer_of_include(match.group(1), base, root)
                    if target is None or LAYERS.index(target) <= LAYERS.index(own):
                        continue
                    entry = "scenorama/%s -> %s (%s)" % (rel.replace(os.sep, "/"),
                                                         match.group(1), target)
                    (tests if is_test else upward).append(entry)
    return upward, tests, ports


# Folders below the component, and the ones of them that may include its headers.
BELOW = ["platform", "host"]
BELOW_ALLOWED = ["host/app"]


def includes_component(spelled, including_dir, repo):
    """Whether an include names a header of the component (scenorama/...), however spelled."""
    path = posixpath.normpath(spelled.replace("\\", "/"))
    if path.startswith("scenorama/"):
        return True
    resolved = os.path.normpath(os.path.join(including_dir, spelled))
    return resolved.startswith(os.path.join(repo, "scenorama") + os.sep)


def scan_below(repo):
    """The includes of component headers in platform/ and host/ outside tests and host/app."""
    found = []
    for top in BELOW:
        for base, dirs, files in os.walk(os.path.join(repo, top)):
            dirs.sort()
            rel_dir = os.path.relpath(base, repo).replace(os.sep, "/")
            if any(rel_dir == a or rel_dir.startswith(a + "/") for a in BELOW_ALLOWED):
                continue
            if "/tests/" in "/" + rel_dir + "/":
                continue
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                full = os.path.join(base, name)
                with open(full, encoding="utf-8", errors="replace") as handle:
                    for line in handle:
                        match = INCLUDE.match(line)
                        if match and includes_component(match.group(1), base, repo):
                            found.append("%s/%s -> %s" % (rel_dir, name, match.group(1)))
    return found


def main(argv):
    root = SCENORAMA
    if "--root" in argv:
        root = os.path.abspath(argv[argv.index("--root") + 1])
    upward, tests, ports = scan(root)
    if "--write-baseline" in argv:
        with open(BASELINE, "w", encoding="utf-8") as out:
            out.write("# Upward includes inside scenorama that are still to go (tools/layer-check).\n")
            for entry in upward:
                out.write(entry + "\n")
        print("baseline written: %d upward includes" % len(upward))
        return 0
    known = []
    if root == SCENORAMA and os.path.exists(BASELINE):
        with open(BASELINE, encoding="utf-8") as handle:
            known = [l.strip() for l in handle if l.strip() and not l.startswith("#")]
    new = sorted(set(upward) - set(known))
    gone = sorted(set(known) - set(upward))
    by_pair = {}
    for entry in upward:
        source, header = entry.split(" -> ")
        pair = (layer_of_file(source[len("scenorama/"):]), header.rsplit("(", 1)[1].rstrip(")"))
        by_pair[pair] = by_pair.get(pair, 0) + 1
    print("upward includes in scenorama: %d (tests: %d); port interfaces: %d"
          % (len(upward), len(tests), len(ports)))
    for (low, high), count in sorted(by_pair.items(), key=lambda item: -item[1]):
        print("  %-12s -> %-12s %4d" % (low, high, count))
    if "--list" in argv:
        for entry in upward:
            print("  " + entry)
        for entry in tests:
            print("  (test) " + entry)
    status = 0
    below = scan_below(os.path.dirname(os.path.abspath(root)))
    if below:
        status = 1
        print("includes of the component's headers below it (the host learns what it needs of a "
              "component at run time):")
        for entry in below:
            print("  " + entry)
    if new:
        status = 1
        print("new upward includes (declare a port in the lower layer instead):")
        for entry in new:
            print("  " + entry)
    if gone:
        status = 1
        print("baseline lines that no longer occur (run tools/layer-check/check_layers.py "
              "--write-baseline):")
        for entry in gone:
            print("  " + entry)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
