#!/usr/bin/env python3
"""Download size of Debian packages on a fresh machine, as apt would fetch them.

Usage: download-size.py [--over PKG,PKG...] PKG...

Follows Depends and Pre-Depends (not Recommends: install-deps.sh installs
without them), the first of each set of alternatives, and the first provider
of a virtual package, from this machine's apt lists. Packages of priority
required or important, which every Debian installation has, are left out, as
are those of the --over list and their own dependencies. Prints the number of
packages and the sum of their Size fields, which is what apt's "Need to get"
line counts for them.
"""
import argparse
import subprocess


def depends_of(names):
    """Maps each name to the lists of alternatives it depends on."""
    out = subprocess.run(
        ["apt-cache", "depends", "--no-recommends", "--no-suggests", "--no-conflicts",
         "--no-breaks", "--no-replaces", "--no-enhances", *names],
        capture_output=True, text=True, check=False).stdout
    result, current, group, pending_providers = {}, None, [], None
    for line in out.splitlines():
        if not line.startswith(" "):
            current = line.strip()
            result[current] = []
            continue
        stripped = line.strip()
        if stripped.startswith(("Depends:", "PreDepends:", "|Depends:", "|PreDepends:")):
            name = stripped.split(":", 1)[1].strip()
            group.append(name)
            if not stripped.startswith("|"):
                result[current].append(group)
                group = []
            pending_providers = name if name.startswith("<") else None
        elif pending_providers and not stripped.endswith(":"):
            # A provider of the virtual package just listed.
            for alternatives in result[current]:
                if pending_providers in alternatives:
                    alternatives.append(stripped)
    return result


def field(names, key):
    out = subprocess.run(["apt-cache", "show", "--no-all-versions", *names],
                         capture_output=True, text=True, check=False).stdout
    values, package = {}, None
    for line in out.splitlines():
        if line.startswith("Package: "):
            package = line.split(": ", 1)[1]
        elif line.startswith(key + ": ") and package is not None:
            values.setdefault(package, line.split(": ", 1)[1])
    return values


def closure(roots):
    seen, todo = set(), list(roots)
    while todo:
        batch = [n for n in dict.fromkeys(todo) if n not in seen]
        todo = []
        if not batch:
            break
        seen.update(batch)
        for alternatives_list in depends_of(batch).values():
            for alternatives in alternatives_list:
                real = [a for a in alternatives if not a.startswith("<")]
                if real and not any(a in seen for a in real):
                    todo.append(real[0].split(":")[0])
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--over", default="")
    parser.add_argument("packages", nargs="+")
    args = parser.parse_args()
    base = closure([p for p in args.over.split(",") if p])
    wanted = closure(args.packages) - base
    priority = field(sorted(wanted), "Priority")
    counted = sorted(p for p in wanted if priority.get(p) not in ("required", "important"))
    sizes = field(counted, "Size")
    total = sum(int(sizes.get(p, 0)) for p in counted)
    print(f"{len(counted)} packages, {total / 1e6:.0f} MB")


if __name__ == "__main__":
    main()
