"""What a screen reader gets from the program: an accessibility bus of the test's own on its
session bus, switched on as a screen reader switches it on, and a reader process
(atspi_reader.py, under the system's Python with python3-pyatspi) that walks the program's
accessible tree and hears focus events."""

import json
import os
import subprocess

import e2e_util
from e2e_util import TestFailure, log, run, wait_for

# The system's Python: Debian's python3-pyatspi and GObject introspection live there, not in
# a Python built elsewhere.
SYSTEM_PYTHON = os.environ.get("HV_E2E_SYSTEM_PYTHON", "/usr/bin/python3")
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_reader.py")


def _set_status(prop):
    run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
         "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", prop, "<true>"])


def start_accessibility_bus():
    """Starts the accessibility bus on the session bus and says a screen reader is running,
    before the program starts (it asks once, at start, whether to make its tree)."""
    e2e_util.start_helper([BUS_LAUNCHER, "--launch-immediately"])
    e2e_util.wait_bus_name("org.a11y.Bus", timeout=10)
    _set_status("IsEnabled")
    _set_status("ScreenReaderEnabled")


# Role names as at-spi2-core 2.46 (Debian 12) spells them, for those later releases renamed.
ROLE_NAMES = {"button": "push button"}


class Node:
    def __init__(self, entry):
        self.role = ROLE_NAMES.get(entry["role"], entry["role"])
        self.name = entry["name"]
        self.states = set(entry["states"])
        self.depth = entry["depth"]
        self.path = tuple(entry["path"])
        self.children = entry.get("children", 0)
        self.text = entry.get("text")

    def inside(self, other):
        """True when this node is `other` or below it."""
        return self.path[:len(other.path)] == other.path

    def __repr__(self):
        return f"{self.role} {self.name!r}"


class Tree:
    """The accessible tree of one process, as read at one moment."""

    def __init__(self, nodes):
        self.nodes = nodes

    def find(self, role, name=None, within=None):
        """Nodes of `role` (and `name`, when given; a callable tests the name) below
        `within`."""
        found = []
        for node in self.nodes:
            if node.role != role or (within is not None and not node.inside(within)):
                continue
            if name is None or (name(node.name) if callable(name) else node.name == name):
                found.append(node)
        return found

    def one(self, role, name=None, within=None):
        found = self.find(role, name, within)
        if not found:
            raise TestFailure(f"no {role} {name!r} in the tree" +
                              (f" below {within}" if within else "") + ":\n" + self.outline())
        return found[0]

    def below(self, node):
        return [n for n in self.nodes if n.inside(node) and n is not node]

    def outline(self, root=None, limit=400):
        nodes = self.below(root) if root else self.nodes
        lines = [f"{'  ' * n.depth}{n.role} {n.name!r} [{' '.join(sorted(n.states))}]"
                 for n in nodes[:limit]]
        if len(nodes) > limit:
            lines.append(f"... {len(nodes) - limit} more")
        return "\n".join(lines)


class Reader:
    """The reader process, asked one question at a time."""

    def __init__(self):
        self.proc = subprocess.Popen([SYSTEM_PYTHON, READER], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        e2e_util._helpers.append(self.proc)
        self._read()  # {"ready": true}

    def _read(self):
        line = self.proc.stdout.readline()
        if not line:
            raise TestFailure(f"the accessibility reader ended: {self.proc.stderr.read()[-2000:]}")
        return json.loads(line)

    def ask(self, request):
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()
        reply = self._read()
        if "error" in reply:
            raise TestFailure(f"accessibility reader: {reply['error']}")
        return reply

    def tree(self, pid):
        reply = self.ask({"tree": pid})
        return Tree([Node(e) for e in reply["nodes"]])

    def toolkit(self, pid):
        reply = self.ask({"toolkit": pid})
        return reply["name"], reply["version"]

    def focus_events(self):
        return self.ask({"events": True})["events"]

    def wait_tree(self, pid, probe, timeout, what):
        """Reads the tree until `probe(tree)` gives something; returns that."""
        last = [None]

        def attempt():
            try:
                tree = self.tree(pid)
            except TestFailure as e:  # the application not on the bus yet
                last[0] = str(e)
                return None
            last[0] = tree
            return probe(tree)
        try:
            return wait_for(attempt, timeout, what, interval=0.3)
        except TestFailure:
            if isinstance(last[0], Tree):
                log(f"last tree read:\n{last[0].outline()}")
            else:
                log(f"last answer: {last[0]}")
            raise
