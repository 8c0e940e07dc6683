#!/usr/bin/env python3
"""Spell checking in the application's text, as a user meets it.

The shell runs in the C locale, which names no language: it checks Turkish and English,
the dictionaries the set-up installs (scripts/install-deps.sh). Checking starts once the
first page has loaded, so the test first types a misspelt word into the page's plain text
area until one gets marked, and clears it. Then it types, with real key presses, a line of
a misspelt Turkish word ("kitapalr"), a misspelt English word ("recieve") and two correct
words, one of each language: the two misspelt words are marked on the screen (red
underline pixels beneath the word), the correct ones are not. The same line typed into a
text area marked spellcheck="false", followed by one more misspelt word in the plain field
(whose mark shows that checking has gone past it), shows no mark at all (spelling.png).
A real right click on the Turkish word shows WebKit's context menu, whose first item is
its first suggestion ("kitaplar", spelling-menu.png); a real click on it replaces the word,
and the page reads the new text from its input event.

Started again with English as the desktop's language (LANGUAGE=en_US), the shell checks
English alone: the correct Turkish word is marked too.
"""

import os
import re

from e2e_util import (Shell, TestFailure, check, check_equal, log, main, run, screenshot,
                      server, set_start_page, wait_for)

LINE = "kitapalr recieve merhaba house "
MARKED = {"kitapalr", "recieve"}
PROBE = "okuldaa "  # misspelt in both languages
SUGGESTION = "kitaplar"  # the Turkish dictionary's first guess for "kitapalr"
DICTIONARIES = ("/usr/share/hunspell/tr_TR.dic", "/usr/share/hunspell/en_US.dic")

# The C locale names no language: Turkish and English are checked.
C_LOCALE = {"LANG": "C.UTF-8"}
OTHER_LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES")
ENGLISH_DESKTOP = {"LANG": "C.UTF-8", "LANGUAGE": "en_US"}
MARKED_IN_ENGLISH = {"kitapalr", "recieve", "merhaba"}


def is_mark(pixel):
    r, g, b = pixel
    return r >= 150 and r - max(g, b) >= 100


def words(text):
    """(word, first character index) of each word of `text`."""
    return [(m.group(), m.start()) for m in re.finditer(r"\S+", text)]


class Field:
    """A text area of the page: where its first character cell is, in page coordinates."""

    def __init__(self, name, ready):
        x, y, char, line = (float(v) for v in ready.query[name].split(","))
        self.name, self.x, self.y, self.char, self.line = name, x, y, char, line

    def word_box(self, index, length):
        """(x, y, width, height) of the word's cells on the first line, in the page."""
        return (round(self.x + index * self.char), round(self.y),
                round(length * self.char), round(self.line))

    def marks(self, window, top, text):
        """The words of `text` (on the field's first line) with mark pixels beneath."""
        found = set()
        for word, index in words(text):
            x, y, width, height = self.word_box(index, len(word))
            if any(is_mark(p) for p in window.pixels(x, top + y, width, height + 4)):
                found.add(word)
        return found


def root_origin(window):
    out = run(["xwininfo", "-id", str(window.id)])
    return (int(re.search(r"Absolute upper-left X:\s*(-?\d+)", out).group(1)),
            int(re.search(r"Absolute upper-left Y:\s*(-?\d+)", out).group(1)))


def screen_rows(x, y, width, height):
    """The screen's pixels (every window, popups included) in a rectangle, as text."""
    return run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "txt:-"],
               timeout=30)


def read_by(field, value):
    """The page's report that `field` holds `value`: it has read every key typed so far."""
    return {"page": "spelling", "event": "input", "field": field.name, "value": value}


def type_text(window, field, text, value):
    """Types `text` into `field` (focused); returns once the page has read it, the field
    then holding `value`."""
    window.type_text(text, read_by(field, value), delay_ms=40)


def click_into(window, field, x, y):
    """Clicks into `field` at (x, y) in the window and returns once the page says the field
    has the focus: a key typed sooner can reach the page before the click's focus change
    and be lost (seen under load: "okuldaa " read as "kuldaa ")."""
    since = server.mark()
    window.click(x, y)
    server.wait_report(since=since, page="spelling", event="focus", field=field.name)


def clear(window, field):
    window.press_in_page("ctrl+a", "BackSpace", read_by=read_by(field, ""))


def wait_checking_on(window, top, field):
    """Types a misspelt word into `field` (focused, empty) until it gets marked, then clears
    it."""
    def marked_once_typed():
        type_text(window, field, PROBE, PROBE)
        try:
            wait_for(lambda: field.marks(window, top, PROBE), 4, "a mark beneath the word")
            return True
        except TestFailure:
            return False
        finally:
            clear(window, field)
    wait_for(marked_once_typed, 40, f"spell checking on: {PROBE.strip()!r} marked once typed",
             interval=0)


def start_on_spelling_page(name, env, unset=()):
    """The shell on the spelling page; its window, the page's two fields and its top."""
    set_start_page("/test/spelling")
    since = server.mark()
    shell = Shell(name=name, env=env, unset=unset)
    window = shell.window()
    ready = server.wait_report(since=since, page="spelling", event="ready")
    return shell, window, Field("denetlenen", ready), Field("denetlenmeyen", ready)


def type_line_and_wait_marks(window, top, field, marked):
    """Clicks into `field`, waits for checking to be on, types LINE: `marked` alone are marked."""
    click_into(window, field, round(field.x + 5), top + round(field.y + 5))
    wait_checking_on(window, top, field)
    type_text(window, field, LINE, LINE)
    wait_for(lambda: field.marks(window, top, LINE) == marked, 20,
             f"marks beneath {sorted(marked)} alone")


def test():
    missing = [path for path in DICTIONARIES if not os.path.exists(path)]
    check(not missing, f"dictionaries missing (scripts/install-deps.sh installs them): {missing}")
    shell, window, checked, unchecked = start_on_spelling_page("spelling", C_LOCALE,
                                                               OTHER_LOCALE_VARIABLES)
    top = window.page_top()
    type_line_and_wait_marks(window, top, checked, MARKED)

    # The spellcheck="false" field, then one more word in the checked one (below its text,
    # the caret goes to the end): once that word is marked, checking has gone past the
    # other field's words.
    click_into(window, unchecked, round(unchecked.x + 5), top + round(unchecked.y + 5))
    type_text(window, unchecked, LINE, LINE)
    click_into(window, checked, round(checked.x + 5), top + round(checked.y + 2.5 * checked.line))
    text = LINE + PROBE
    type_text(window, checked, PROBE, text)
    wait_for(lambda: PROBE.strip() in checked.marks(window, top, text), 20,
             "a mark beneath the word typed last")
    screenshot("spelling")
    check_equal(checked.marks(window, top, text), MARKED | {PROBE.strip()},
                "words marked in the checked field")
    check_equal(unchecked.marks(window, top, LINE), set(),
                "words marked in the spellcheck=false field")

    # The context menu of the misspelt Turkish word: its first item is a suggestion.
    x, y, width, height = checked.word_box(0, len("kitapalr"))
    point = (x + width // 2, top + y + height // 2)
    ox, oy = root_origin(window)
    below = (ox + point[0], oy + point[1] + 12, 160, 60)
    before = screen_rows(*below)
    mark = server.mark()
    window.click(*point, button=3)
    wait_for(lambda: screen_rows(*below) != before, 10, "the context menu on the screen")
    screenshot("spelling-menu")
    window.click(point[0] + 40, point[1] + 22)
    chosen = text.replace("kitapalr", SUGGESTION, 1)
    report = server.wait_report(since=mark, page="spelling", event="input", field="denetlenen",
                                value=chosen)
    log(f"the suggestion chosen reached the page as an input event ({report.query['type']})")
    check(shell.running(), "the program still runs")
    shell.quit()

    # English as the desktop's language: English alone is checked.
    shell, window, checked, _ = start_on_spelling_page("spelling-english", ENGLISH_DESKTOP,
                                                       ("LC_ALL", "LC_MESSAGES"))
    type_line_and_wait_marks(window, window.page_top(), checked, MARKED_IN_ENGLISH)
    shell.quit()


if __name__ == "__main__":
    main(test)
