#!/usr/bin/env python3
"""Downloads: a new-window request for an API address of the application becomes a download
in the page; the shell asks where it goes in a save dialog, has it written to a temporary
file of its own naming in a private folder, moves it to the chosen place when it has finished and shows the
folder (no file manager on the bus here, so the folder is opened with the system's folder
handler, which the recorder stands in for). Cancelling the dialog writes nothing."""

import glob
import os
import tempfile

from e2e_util import (DOWNLOADS_PRIVATE_FOLDER, WORK_DIR, answer_dialog, check, check_equal,
                      find_windows, main, recorder, server, wait_dialog, wait_for)
from navigation import block_centre, start_on

CONTENT = "Halvora rapor dosyasi\n"


def leftovers():
    """Temporary download files: in the shell's private folder, or loose in /tmp."""
    private = os.path.join(DOWNLOADS_PRIVATE_FOLDER, "*")
    loose = [p for p in glob.glob(os.path.join(tempfile.gettempdir(), "hv-indirme-*"))
             if os.path.isfile(p)]
    return glob.glob(private) + loose


def test():
    shell, window = start_on("/test/window-open?target=/api/rapor&target=/api/ikinci",
                             "downloads", "window-open")
    check_equal(leftovers(), [], "temporary download files before the test")

    # 1. Saved where the user chose.
    since = server.mark()
    window.click_page(*block_centre(0))
    server.wait(path="/api/rapor", since=since)
    dialog = wait_dialog(window)
    chosen = os.path.join(WORK_DIR, "kaydedilen rapor.txt")
    answer_dialog(dialog, [("key", "ctrl+a"), ("type", chosen), ("key", "Return")],
                  lambda: os.path.exists(chosen) and open(chosen).read() == CONTENT,
                  "the file at the chosen path")
    wait_for(lambda: recorder.lines(), 15, "the folder of the file shown")
    check_equal(recorder.lines(), [WORK_DIR], "what was shown after the download")
    check_equal(leftovers(), [], "temporary download files after the move")
    wait_for(lambda: len(find_windows(".")) == 1, 10, "the dialog to close")

    # 2. Cancelled: nothing is written anywhere, nothing is shown.
    since = server.mark()
    before = sorted(os.listdir(WORK_DIR))
    window.click_page(*block_centre(0))
    server.wait(path="/api/ikinci", since=since)
    dialog = wait_dialog(window)
    answer_dialog(dialog, [("key", "Escape")], lambda: len(find_windows(".")) == 1,
                  "the dialog to close on Escape")
    check_equal(sorted(os.listdir(WORK_DIR)), before, "files after a cancelled download")
    check_equal(leftovers(), [], "temporary download files after a cancel")
    check_equal(len(recorder.lines()), 1, "things shown after a cancelled download")
    check(shell.running(), "the shell is still running")


if __name__ == "__main__":
    main(test)
