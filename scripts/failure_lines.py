#!/usr/bin/env python3
"""Prints, for each test that the last CTest run of a build tree failed, the lines of its
output that say why: the first failure line with the few lines before it, and any later
failure lines. A CI log is often read from its tail alone, where CTest's own copy of a
failed test's output (printed when the test ended, perhaps an hour earlier) is long gone.

    scripts/failure_lines.py <build dir>
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from stability import FAILURE_LINE as END_TO_END_FAILURE_LINE  # noqa: E402

# An end-to-end test's failure lines, as the stability runner reads them, and those of unit
# tests and the sanitizers.
FAILURE_LINE = re.compile(END_TO_END_FAILURE_LINE.pattern + r"|AddressSanitizer|"
                          r"runtime error: |\[  FAILED  \]|Failure$|FAILED with status")
CONTEXT = 10        # lines shown before the first failure line
MORE = 4            # later failure lines shown
MOST_TESTS = 4      # tests shown; the list of names at the end has them all
WIDTH = 300         # characters of a line shown


def outputs(log_text):
    """Test name -> its output, from CTest's LastTest.log."""
    found = {}
    pattern = re.compile(r'^\d+/\d+ Test: (\S+)\n.*?^Output:\n-+\n(.*?)^<end of output>',
                         re.M | re.S)
    for match in pattern.finditer(log_text):
        found[match.group(1)] = match.group(2).splitlines()
    return found


def why(lines):
    hits = [i for i, line in enumerate(lines) if FAILURE_LINE.search(line)]
    if not hits:
        return lines[-CONTEXT:]
    first = hits[0]
    shown = lines[max(0, first - CONTEXT):first + 1]
    shown += [lines[i] for i in hits[1:1 + MORE] if i > first]
    return shown


def main():
    temporary = os.path.join(sys.argv[1], "Testing", "Temporary")
    try:
        with open(os.path.join(temporary, "LastTestsFailed.log"), encoding="utf-8") as f:
            failed = [line.split(":", 1)[-1].strip() for line in f if line.strip()]
        with open(os.path.join(temporary, "LastTest.log"), encoding="utf-8",
                  errors="replace") as f:
            by_test = outputs(f.read())
    except OSError:
        return
    for name in failed[:MOST_TESTS]:
        print(f"test.sh: why {name} failed:")
        for line in why(by_test.get(name, [])):
            print("  " + line[:WIDTH])


if __name__ == "__main__":
    main()
