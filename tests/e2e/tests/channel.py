#!/usr/bin/env python3
"""The page command channel, window.__hvInvoke, against a hostile page of the application.

Granted: from the application's top page at any path (here /test/channel/any/path?...#x),
calls of the app, deep-link, path, window, webview, resources and event services are
answered with what the shell really is and has (its name, version, identifier, the window's
title and inner size, the user's home folder, "main" as the one window and web view); a
page's event comes back to its own listener with its payload; errors of a granted command
(an unknown window, an unknown resource, the developer tools while they are off) reject
the promise with the command's text.

Refused: window set_title, webview print, opener reveal_item_in_dir, an unknown command, the
shell-open service's process commands, the deep-link service's registration: refused by the
capability, and the window keeps its title. open_url with mail, http and telephone
addresses is refused by its scope, shell open with a file and an http address by the
shell-open pattern; only the https addresses of both reach the system's handler, once each.

Malformed: arguments that are no JSON object, cyclic ones, a non-text command, nesting
1,000 deep, wrong and missing members are refused with clear errors; a 4 MB argument comes
back whole; 2,000 concurrent calls are all answered, each with its own answer; the page can
neither replace nor remove __hvInvoke; the process keeps answering afterwards.

Frames: a same-origin frame has no function of its own but reaches the top page's (the
application calling itself); a cross-origin frame has none and cannot reach the top's
(SecurityError). A page of another host shown in the window (the product's site) has no
function, so it can call nothing.

Events of the shell: a page listening to "halvora:deep-link" (as an application event)
receives the addresses of a deep link handed to the running shell by a later launch.
"""

import json
import os

from e2e_util import (APP_HOST, SITE_HOST, YOUTUBE_HOST, Shell, check, check_equal, log, main,
                      recorder, server, set_start_page, wait_for)

SHELL_NAME = "Halvora"
VERSION = "0.1.9"


def run_suite(suite):
    """Starts the shell on the channel page with `suite` and returns its cases by name:
    (ok, value or error text)."""
    set_start_page(f"/test/channel/any/path?suite={suite}#x")
    since = server.mark()
    shell = Shell(name=f"channel-{suite}")
    shell.window()
    loaded = server.wait_report(since=since, page="channel", suite=suite, event="loaded")
    check_equal(loaded.query.get("invoke"), "function", "typeof __hvInvoke on the page")
    server.wait_report(since=since, timeout=60, page="channel", suite=suite, event="done")
    cases = {}
    for r in server.find(since=since, host=APP_HOST, path="/report", page="channel"):
        q = r.query
        if "case" in q:
            ok = q.get("ok") == "true"
            cases[q["case"]] = (ok, q.get("value") if ok else q.get("error"))
    return shell, cases


def expect_value(cases, name, value):
    check(name in cases, f"case {name} was not reported")
    ok, text = cases[name]
    check(ok, f"{name}: expected an answer, got the error {text!r}")
    check_equal(json.loads(text), value, f"the answer of {name}")


def expect_error(cases, name, message):
    check(name in cases, f"case {name} was not reported")
    ok, text = cases[name]
    check(not ok, f"{name}: expected a refusal, got the answer {text!r}")
    check_equal(text, message, f"the error of {name}")


def granted():
    shell, cases = run_suite("granted")
    expect_value(cases, "version", VERSION)
    expect_value(cases, "name", SHELL_NAME)
    expect_value(cases, "identifier", "app.halvora.desktop")
    expect_value(cases, "bundle_type", None)
    expect_value(cases, "shell_version", VERSION)
    expect_value(cases, "multiple", False)
    expect_value(cases, "deep_link", None)
    expect_value(cases, "join", "/a/c/d.txt")
    expect_value(cases, "extname", "gz")
    expect_value(cases, "home", os.path.join(os.environ["HOME"], "x"))
    expect_value(cases, "title", "Halvora")
    expect_value(cases, "inner_size", {"width": 1280, "height": 820})
    expect_value(cases, "windows", ["main"])
    expect_value(cases, "webviews", [{"label": "main", "windowLabel": "main"}])
    expect_value(cases, "fullscreen", False)
    expect_error(cases, "other_window", "no window labelled 'other'")
    expect_error(cases, "close_unknown", "no resource with id 999")
    expect_error(cases, "devtools", "the developer tools are turned off in this build")
    expect_value(cases, "event", {"event": "e2e-ping", "payload": {"n": 7, "text": "merhaba"}})
    shell.quit()


def refused():
    since_opened = recorder.mark()
    shell, cases = run_suite("refused")
    for name, command in [("set_title", "plugin:window|set_title"),
                          ("print", "plugin:webview|print"),
                          ("reveal", "plugin:opener|reveal_item_in_dir"),
                          ("unknown", "plugin:nothing|here"),
                          ("execute", "plugin:shell|execute"), ("spawn", "plugin:shell|spawn"),
                          ("kill", "plugin:shell|kill"),
                          ("stdin_write", "plugin:shell|stdin_write"),
                          ("register", "plugin:deep-link|register")]:
        expect_error(cases, name, f"{command} is not allowed on this page")
    expect_value(cases, "title_after", "Halvora")
    expect_error(cases, "open_mailto", "not allowed to open url mailto:destek@halvora.com")
    expect_error(cases, "open_http", "not allowed to open url http://other.example.test/x")
    expect_error(cases, "open_tel", "not allowed to open url tel:+905551112233")
    expect_error(cases, "shell_file", "the shell-open pattern does not admit file:///etc/passwd")
    expect_error(cases, "shell_http",
                 "the shell-open pattern does not admit http://other.example.test/x")
    expect_value(cases, "open_https", None)
    expect_value(cases, "shell_https", None)
    opened = ["https://other.example.test/opener", "https://other.example.test/shell"]
    wait_for(lambda: recorder.lines()[since_opened:] == opened, 15,
             "exactly the two https addresses at the system's handler")
    shell.quit()
    check_equal(recorder.lines()[since_opened:], opened, "addresses handed to the handler")


def malformed():
    shell, cases = run_suite("malformed")
    not_object = "__hvInvoke: the arguments must be a JSON object"
    for name in ("string_args", "null_args", "array_args", "number_args"):
        expect_error(cases, name, not_object)
    expect_error(cases, "number_command", "__hvInvoke: the command must be a string")
    for name in ("cyclic_args", "bigint_args"):
        check(not cases[name][0], f"{name} was answered: {cases[name]}")
    expect_error(cases, "deep_args", "the arguments are nested too deeply")
    expect_error(cases, "wrong_type", 'argument "path" must be a string')
    expect_error(cases, "missing", 'missing argument "paths"')
    check(not cases["bad_utf16"][0], f"a lone surrogate was answered: {cases['bad_utf16']}")
    expect_error(cases, "bad_command", "__hvInvoke: the command must be printable ASCII text")
    expect_value(cases, "four_mb", 4 << 20)
    expect_value(cases, "concurrent", 2000)
    check_equal(cases["frozen"], (True, "no,no"), "__hvInvoke replaced, removed")
    expect_value(cases, "after", VERSION)
    check(shell.running(), "the program ended")
    shell.quit()


def frames():
    set_start_page("/test/channel?suite=frames")
    since = server.mark()
    shell = Shell(name="channel-frames")
    shell.window()
    same = server.wait_report(since=since, page="channel-frame", where=APP_HOST)
    check_equal(same.query, {"page": "channel-frame", "where": APP_HOST, "own": "undefined",
                             "top": "function", "call": f"ok:{VERSION}"},
                "what a same-origin frame sees")
    cross = server.wait_report(since=since, host=YOUTUBE_HOST, page="channel-frame")
    check_equal(cross.query, {"page": "channel-frame", "where": YOUTUBE_HOST, "own": "undefined",
                              "top": "error:SecurityError", "call": "none"},
                "what a cross-origin frame sees")
    shell.quit()


def site():
    set_start_page(f"https://{SITE_HOST}/test/channel-site")
    since = server.mark()
    shell = Shell(name="channel-site")
    shell.window()
    seen = server.wait_report(since=since, host=SITE_HOST, page="channel-site")
    check_equal(seen.query.get("invoke"), "undefined", "typeof __hvInvoke on the site's page")
    check_equal(seen.query.get("call"), "none", "a call from the site's page")
    shell.quit()


def deep_link_event():
    shell, cases = run_suite("listen")
    check(cases.get("listening", (False,))[0], f"listening failed: {cases.get('listening')}")
    # The link moves the page to a slow one, so the listening page stays long enough to report.
    address = "halvora://slow?ms=5000"
    since = server.mark()
    later = Shell(args=[address], name="channel-later")
    check_equal(later.wait_exit(timeout=20), 0, "exit status of the later launch")
    event = server.wait_report(since=since, page="channel", suite="listen", case="deep_link_event")
    check_equal(json.loads(event.query["value"]), [address], "the deep-link event's payload")
    shell.quit()


def test():
    for part in (granted, refused, malformed, frames, site, deep_link_event):
        log(f"--- {part.__name__}")
        part()


if __name__ == "__main__":
    main(test)
