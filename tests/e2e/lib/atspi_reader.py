#!/usr/bin/python3
"""Reads a program's windows over the accessibility bus as a screen reader does, for the
tests; run with the system's Python (it needs Debian's python3-pyatspi, i.e. GObject
introspection of libatspi) by `accessibility.Reader`.

One request per line on standard input, one JSON answer per line on standard output:

  {"tree": <pid>}   every node of that process's application, depth first: role, name,
                    states, depth, the index path from the application, and the text of
                    nodes that hold text (paragraphs, headings, links, labels)
  {"events": true}  the focus events heard since the last such request: role and name of
                    the node that took the focus
  {"toolkit": <pid>}  the toolkit name and version the application reports

Between requests it runs the GLib main loop, so the events of the accessibility bus are
heard as they come.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# A runaway tree (a page of thousands of nodes) is cut short rather than read for minutes.
MAX_NODES = 4000
MAX_DEPTH = 80

focus_events = []


def on_focus(event):
    if event.type.startswith("object:state-changed:focused") and event.detail1 != 1:
        return
    try:
        source = event.source
        focus_events.append({"role": source.get_role_name(), "name": source.get_name() or "",
                             "type": event.type})
    except GLib.Error as e:  # the node went away before it could be read
        focus_events.append({"role": "", "name": "", "type": event.type, "error": str(e)})


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def states(node):
    state_set = node.get_state_set()
    return sorted(Atspi.StateType(s).value_nick for s in state_set.get_states())


# Roles whose text a reader speaks as it stands (a paragraph has no name, only its text).
TEXT_ROLES = {"paragraph", "heading", "label", "link", "static", "section", "text"}


def text_of(node):
    if node.get_role_name() not in TEXT_ROLES or node.get_text_iface() is None:
        return None
    count = Atspi.Text.get_character_count(node)
    return Atspi.Text.get_text(node, 0, min(count, 400))


def tree(pid):
    app = application(pid)
    if app is None:
        return {"error": f"no application of process {pid} on the accessibility bus"}
    nodes = []
    stack = [(app, 0, [])]
    while stack and len(nodes) < MAX_NODES:
        node, depth, path = stack.pop()
        try:
            entry = {"role": node.get_role_name(), "name": node.get_name() or "",
                     "states": states(node), "depth": depth, "path": path,
                     "text": text_of(node)}
            count = node.get_child_count() if depth < MAX_DEPTH else 0
        except GLib.Error as e:
            nodes.append({"role": "", "name": "", "states": [], "depth": depth, "path": path,
                          "error": str(e)})
            continue
        entry["children"] = count
        nodes.append(entry)
        for i in reversed(range(count)):
            try:
                child = node.get_child_at_index(i)
            except GLib.Error:
                child = None
            if child is not None:
                stack.append((child, depth + 1, path + [i]))
    return {"nodes": nodes, "truncated": bool(stack)}


def toolkit(pid):
    app = application(pid)
    if app is None:
        return {"error": f"no application of process {pid} on the accessibility bus"}
    return {"name": app.get_toolkit_name(), "version": app.get_toolkit_version()}


def answer(request):
    if "tree" in request:
        return tree(int(request["tree"]))
    if "events" in request:
        heard = list(focus_events)
        focus_events.clear()
        return {"events": heard}
    if "toolkit" in request:
        return toolkit(int(request["toolkit"]))
    return {"error": f"unknown request {request!r}"}


def on_input(channel, condition):
    if condition & (GLib.IO_HUP | GLib.IO_ERR):
        loop.quit()
        return False
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    try:
        reply = answer(json.loads(line))
    except Exception as e:  # a failing request is answered, never the end of the reader
        reply = {"error": f"{type(e).__name__}: {e}"}
    sys.stdout.write(json.dumps(reply) + "\n")
    sys.stdout.flush()
    return True


Atspi.init()
listener = Atspi.EventListener.new(on_focus)
listener.register("object:state-changed:focused")
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()),
                  GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_input)
sys.stdout.write(json.dumps({"ready": True}) + "\n")
sys.stdout.flush()
loop.run()
