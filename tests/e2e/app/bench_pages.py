"""The benchmarks' pages.

    /test/editor?paragraphs=N   a real rich-text editor (ProseMirror, bundled under
                                bench/editor/) holding a long screenplay generated here, the
                                same for every program that shows it (default 6,000
                                paragraphs, about 120 pages)
    /test/editor/prosemirror.js the bundled editor
    /test/timeline              the projects page's twin that also reports the browser's own
                                timing of its navigation (scripts/timeline.js)

The editor page reports to the test application (see server.py's report()):
- {page: 'editor', event: 'ready', ...} once the whole script is in the editor, the caret is
  at its end and a frame has been drawn; with the caret's place (see caretFields in scripts/editor_bench.js),
  the paragraph count and the milliseconds the page spent building the editor;
- {event: 'caret', where: 'middle', ...} after F2: the caret moved to the end of a short
  paragraph in the middle of the script (F3: back to the end, where: 'end');
- {event: 'scrolled', ms, frames, height} after F4: the script scrolled from its top to its
  bottom one window height per animation frame.
- {event: 'stages', base, key, input, frame, after} after F9: for each letter typed since the
  last F9, wall-clock milliseconds (after `base`) at which its keydown reached the page, the
  editor's DOM changed, the next frame's animation callbacks ran and the task after that
  frame ran (comma-separated lists, one entry per letter).

The caret is transparent and a magenta square stands at the page's top left corner, so a
benchmark reading the screen from outside finds the page there and sees only typed glyphs
change near the caret.
"""

import functools
import json
import os
import random

from page_kit import script

BUNDLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "bench",
                      "editor", "prosemirror.bundle.js")
DEFAULT_PARAGRAPHS = 6000
MAX_PARAGRAPHS = 100000
MARKER_RGB = (255, 0, 255)  # the square at the page's top left corner

_NAMES = ["MARA", "DENIZ", "KEMAL", "ELIF", "OSMAN", "LALE", "ARDA", "NUR"]
_PLACES = ["KITCHEN", "FERRY DECK", "BOOKSHOP", "HOSPITAL CORRIDOR", "ROOFTOP", "TRAIN",
           "LIVING ROOM", "HARBOUR", "CAR", "STAIRWELL", "MARKET", "OFFICE"]
_WORDS = ("the a of and to in is it that was for on with as her his they at be this from "
          "light door window rain coffee letter phone table street night morning hands "
          "looks turns waits smiles opens closes walks stops listens remembers quietly "
          "slowly again never always already still only almost suddenly across behind "
          "under over through toward paper glass coat train sea city voice silence").split()
_PARENTHETICALS = ["(quietly)", "(beat)", "(not looking up)", "(smiling)", "(into phone)",
                   "(to herself)", "(laughs)", "(after a moment)"]


def _sentence(rng, low, high):
    words = [rng.choice(_WORDS) for _ in range(rng.randint(low, high))]
    return " ".join(words).capitalize() + rng.choice([".", ".", ".", "?", "!"])


@functools.cache
def screenplay(paragraphs):
    """The script as [kind, text] pairs: scene headings, action, character cues,
    parentheticals, dialogue and transitions, in a screenplay's usual rhythm. The same
    for every call with the same length (a fixed seed). It ends on a short transition."""
    rng = random.Random(19)
    out = []
    scene = 0
    while len(out) < paragraphs - 1:
        scene += 1
        when = rng.choice(["DAY", "NIGHT", "MORNING", "EVENING", "CONTINUOUS"])
        out.append(["scene", f"{rng.choice(['INT.', 'EXT.'])} {rng.choice(_PLACES)} - {when}"])
        for _ in range(rng.randint(1, 3)):
            out.append(["action", " ".join(_sentence(rng, 5, 14)
                                           for _ in range(rng.randint(1, 4)))])
        for _ in range(rng.randint(3, 9)):
            out.append(["character", rng.choice(_NAMES)])
            if rng.random() < 0.2:
                out.append(["parenthetical", rng.choice(_PARENTHETICALS)])
            out.append(["dialogue", " ".join(_sentence(rng, 3, 12)
                                             for _ in range(rng.randint(1, 3)))])
            if rng.random() < 0.25:
                out.append(["action", _sentence(rng, 4, 12)])
        if rng.random() < 0.3:
            out.append(["transition", "CUT TO:"])
    out = out[:paragraphs - 1]
    out.append(["transition", "FADE OUT."])
    return out


EDITOR_STYLE = """
html, body { margin: 0; background: #fff; color: #111; }
#marker { position: fixed; left: 0; top: 0; width: 8px; height: 8px; z-index: 10;
          background: rgb(255, 0, 255); }
.ProseMirror { white-space: pre-wrap; word-wrap: break-word; outline: none;
               caret-color: transparent; font: 16px/20px "DejaVu Sans Mono", monospace;
               width: 62ch; margin: 24px auto; padding: 0 24px; }
.ProseMirror p { margin: 0 0 20px 0; }
.ProseMirror p.scene { font-weight: bold; }
.ProseMirror p.character { margin: 0 0 0 22ch; }
.ProseMirror p.parenthetical { margin: 0 0 0 16ch; width: 25ch; }
.ProseMirror p.dialogue { margin: 0 0 20px 10ch; width: 35ch; }
.ProseMirror p.transition { margin-left: 45ch; }
"""



def editor_page(query):
    try:
        count = int(query.get("paragraphs", [DEFAULT_PARAGRAPHS])[0])
    except ValueError:
        count = DEFAULT_PARAGRAPHS
    count = max(2, min(count, MAX_PARAGRAPHS))
    # "</" cannot occur in the generated text; escaped anyway so the data stays data.
    data = json.dumps(screenplay(count)).replace("</", "<\\/")
    return (
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        f"<title>Senaryo</title><style>{EDITOR_STYLE}</style></head><body>"
        "<div id=\"marker\"></div><div id=\"editor\"></div>"
        f"<script type=\"application/json\" id=\"script\">{data}</script>"
        "<script src=\"/test/editor/prosemirror.js\"></script>"
        f"<script>{script('common.js')}{script('editor_bench.js')}</script></body></html>\n"
    )


@functools.cache
def _bundle():
    with open(BUNDLE, "rb") as f:
        return f.read()


# Reports {page: 'timeline', event: 'loaded'} with the navigation's moments as the browser
# saw them, in milliseconds since the epoch (the page's time origin plus each offset), so
# that a benchmark can place them beside what it saw from outside: redirect, request,
# response start and end, DOM ready, load event, first contentful paint (when the engine
# reports paint timing).

TIMELINE_STYLE = """
html, body { margin: 0; padding: 0; font: 16px sans-serif; background: #f6f7fb; }
h1 { margin: 0; padding: 16px 24px; font-size: 24px; background: #2b4acb; color: #fff; }
"""


def timeline_page():
    return (
        "<!doctype html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\">"
        f"<title>Projeler</title><style>{TIMELINE_STYLE}</style></head><body>"
        "<h1>Projeler</h1><p>Senaryo taslagi</p>"
        f"<script>{script('common.js')}{script('timeline.js')}</script></body></html>\n"
    )


def route(host, path, query, cfg):
    """The benchmarks' pages, or None when the request is not one of them."""
    if host != cfg.app_host:
        return None
    if path == "/test/timeline":
        return timeline_page()
    if path == "/test/editor":
        return editor_page(query)
    if path == "/test/editor/prosemirror.js":
        return (200, [("Content-Type", "text/javascript; charset=utf-8")], _bundle())
    return None
