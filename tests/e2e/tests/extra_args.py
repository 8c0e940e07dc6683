#!/usr/bin/env python3
"""Command-line arguments change nothing: with unknown options, an address, or "--help",
the shell still opens its window on the projects page, prints no usage text, and ends
with status 0 when its window is closed."""

from e2e_util import (APP_HOST, PROJECTS_PATH, Shell, check, check_closed, check_equal, log, main,
                      server)

ARGUMENT_SETS = [
    ["--foo", "bar", "https://x"],
    ["--help", "foo"],
]


def test():
    for n, args in enumerate(ARGUMENT_SETS):
        since = server.mark()
        shell = Shell(args, name=f"args-{n}")
        window = shell.window()
        first = server.wait(since=since, host=APP_HOST)
        check_equal((first.method, first.target), ("GET", PROJECTS_PATH),
                    f"first request with arguments {args}")
        shell.wait_first_page(since)
        check("usage" not in shell.stdout().lower(),
              f"usage text printed for {args}: {shell.stdout()[:300]!r}")
        hosts = {r.host for r in server.requests()[since:]}
        check_equal(hosts, {APP_HOST}, f"hosts asked for with arguments {args}")
        window.request_close()
        check_closed(shell, window, f"exit with arguments {args}")
        log(f"arguments {args}: same start, exit status 0")


if __name__ == "__main__":
    main(test)
