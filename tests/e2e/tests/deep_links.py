#!/usr/bin/env python3
"""Deep links of the shell's own scheme: one that starts the program is routed once the
window exists; one given to a later launch is handed to the running program, which moves
its page (no second window, the later launch ends with status 0). Every other argument is
ignored, and nothing is decoded on the way."""

from e2e_util import (WINDOW_TITLE, Shell, check_equal, find_windows, main, server, wait_for)


def test():
    first = Shell(args=["halvora://projeler/ilk?x=1"], name="first")
    first.window()
    server.wait(path="/projeler/ilk", x="1", timeout=30)

    mark = server.mark()
    later = Shell(args=["--ignored", "HALVORA://sonra/a%20b?q#parca", "mailto:x@y.z"],
                  name="later")
    check_equal(later.wait_exit(timeout=20), 0, "exit status of the later launch")
    request = server.wait(path="/sonra/a%20b", since=mark, timeout=20)
    check_equal(request.target, "/sonra/a%20b?q", "page the later deep link loads")
    # Only the deep link moved the page: the other arguments opened nothing.
    check_equal([r.target for r in server.pages(since=mark)], ["/sonra/a%20b?q"],
                "pages loaded after the later launch")
    wait_for(lambda: len(find_windows(f"^{WINDOW_TITLE}$")) == 1, 5, "one window only")
    check_equal(first.running(), True, "first program still running")


if __name__ == "__main__":
    main(test)
