"""The main window as the accessibility bus shows it to a screen reader: every
read-only field named by what it holds, the pattern fields tied to their
labels, the picture named as a picture. Says what differs; status 0 when
nothing does."""

import sys
import time

import pyatspi

CORNERS = ["haut gauche", "haut droit", "bas gauche", "bas droit"]
FIELDS = [f"{what} {corner}" for corner in CORNERS for what in ("X", "Y", "Couleur")]
FIELDS += ["Lecture", "Écriture"]
LABELS = {"Lecture": "En lecture", "Écriture": "En lEcriture"}
PICTURE = "Copie d'écran"
TITLE = "Vignolet d'Image"


def nodes(node):
    """Every node below `node`, itself included."""
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def window_nodes():
    """The nodes of the program's window, or nothing while it is not there."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == TITLE:
            return list(nodes(app))
    return []


def main():
    # The bridge hands the window out once the program has shown it: looked
    # for until every field is there, for at most a minute.
    deadline = time.monotonic() + 60
    found = {}
    while time.monotonic() < deadline:
        try:
            found = {node.name: node for node in window_nodes()}
        except Exception:  # the tree changes while it is read
            found = {}
        if all(name in found for name in FIELDS + [PICTURE]):
            break
        time.sleep(0.1)

    failures = []
    for name in FIELDS:
        node = found.get(name)
        if node is None:
            failures.append(f"no field named {name!r}")
        elif node.getRole() != pyatspi.ROLE_TEXT:
            failures.append(f"{name!r} is a {node.getRoleName()}, not a text field")
        elif not node.getState().contains(pyatspi.STATE_READ_ONLY):
            failures.append(f"{name!r} is not read-only")
    for field, label in LABELS.items():
        node = found.get(field)
        if node is None:
            continue
        by = [target.name
              for relation in node.getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        if label not in by:
            failures.append(f"{field!r} is labelled by {by}, not by {label!r}")
    picture = found.get(PICTURE)
    if picture is None:
        failures.append(f"no picture named {PICTURE!r}")
    elif picture.getRole() != pyatspi.ROLE_IMAGE:
        failures.append(f"{PICTURE!r} is a {picture.getRoleName()}, not an image")

    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(FIELDS)} fields and the picture read through the accessibility bus, "
          f"{len(failures)} differences", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
