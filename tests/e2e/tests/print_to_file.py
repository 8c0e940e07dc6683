#!/usr/bin/env python3
"""A PDF printed from the print dialog ("Print to File") is named after the page's own title,
not after the print signal: the page's title must be back before the dialog is set up.

Two prints, each saved as a PDF with the dialog's defaults: one that the page makes as it
loads ("Yazdirma sayfasi"), then one on a click in the next page ("Tiklayip yazdir"); each
must give "<title>.pdf", and the second must not reuse the first one's file name. Both
outcomes are reported before the test fails.
"""

import glob
import os
import subprocess
import time

from e2e_util import (PRINT_DIALOG_TITLE, WORK_DIR, Shell, TestFailure, check, find_windows,
                      log, main, run, server, set_start_page, wait_for, wait_window)

DIALOG = f"^{PRINT_DIALOG_TITLE}$"
# "Print to File", the first row of the dialog's printer list, in dialog coordinates.
PRINT_TO_FILE_ROW = (90, 92)


def pdfs():
    found = set()
    for folder in (WORK_DIR, os.environ["HOME"]):
        found.update(glob.glob(os.path.join(folder, "**", "*.pdf"), recursive=True))
    return found


def complete_pdf(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return False
    return data.startswith(b"%PDF") and b"%%EOF" in data[-64:]


def print_to_file(window):
    """Chooses "Print to File" in the open print dialog, prints, and returns the name of the
    PDF file that appears."""
    before = pdfs()
    before_mtime = {p: os.path.getmtime(p) for p in before}
    dialog = wait_window(DIALOG)
    # The dialog takes a moment to fill its printer list; select the row and press Print
    # (Alt+P) until the dialog goes away.
    def attempt():
        if not find_windows(DIALOG):
            return True
        # The dialog may go away between these steps: their failures do not count.
        try:
            run(["xdotool", "windowactivate", "--sync", str(dialog.id)], timeout=5,
                check_status=False)
            run(["xdotool", "mousemove", "--window", str(dialog.id),
                 *map(str, PRINT_TO_FILE_ROW), "click", "1"], timeout=5, check_status=False)
            run(["xdotool", "key", "--clearmodifiers", "alt+p"], timeout=5, check_status=False)
        except subprocess.TimeoutExpired:
            pass
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            if not find_windows(DIALOG):
                return True
            time.sleep(0.05)
        return False
    wait_for(attempt, 20, "the print dialog to print to a file", interval=0)

    def written():
        for path in pdfs():
            if (path not in before or os.path.getmtime(path) != before_mtime[path]) \
                    and complete_pdf(path):
                return path
        return None
    path = wait_for(written, 30, "a PDF file written by the print")
    name = os.path.basename(path)
    log(f"PDF written: {path}")
    # Moved aside, so that a later print of the same name finds no file to replace.
    os.rename(path, os.path.join(os.path.dirname(path), f"printed-{time.time():.3f}-{name}"))
    return name


def test():
    set_start_page("/test/print?next=/test/print-click")
    shell = Shell()
    window = shell.window()
    problems = []

    first = print_to_file(window)
    if first != "Yazdirma sayfasi.pdf":
        problems.append(f"print on load: PDF named {first!r}, expected 'Yazdirma sayfasi.pdf'")

    server.wait_report(page="print-click", event="loaded")
    top = window.page_top()
    window.click(300, top + 90)
    second = print_to_file(window)
    if second != "Tiklayip yazdir.pdf":
        problems.append(f"print on a click: PDF named {second!r}, expected 'Tiklayip yazdir.pdf'")

    if problems:
        raise TestFailure("; ".join(problems))
    check(first != second, f"the two prints of different pages both wrote {first!r}")


if __name__ == "__main__":
    main(test)
