"""What every page of the test application is made of: the HTML frame with its style and the
shared script, the blocks tests click at known places, and the page scripts in scripts/."""

import functools
import html
import json
import os

HTML_TYPE = "text/html; charset=utf-8"

SCRIPTS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripts")

STYLE = """
html, body { margin: 0; padding: 0; font: 16px sans-serif; background: #f6f7fb; color: #1c2333; }
/* The tests look for this header colour to know that a page is on the screen. */
h1 { margin: 0; padding: 16px 24px; font-size: 24px; background: #2b4acb; color: #fff; }
.card { display: inline-block; width: 220px; height: 120px; margin: 16px 0 0 24px; padding: 12px;
        background: #fff; border: 1px solid #c9d0e3; border-radius: 8px; vertical-align: top; }
.block { position: absolute; width: 600px; height: 180px; display: flex;
         align-items: center; justify-content: center; font-size: 22px;
         background: #dfe6ff; border: 2px solid #2b4acb; box-sizing: border-box; }
iframe { width: 480px; height: 270px; border: 1px solid #888; }
"""


@functools.cache
def script_file(name):
    """The text of scripts/<name>, read once."""
    with open(os.path.join(SCRIPTS_DIR, name), encoding="utf-8") as f:
        return f.read()


def script(name, **given):
    """scripts/<name>, preceded by one `var <key> = <JSON>;` for each value the page gives it
    (the script's header says which it expects)."""
    declarations = "".join(f"var {key} = {json.dumps(value)};\n" for key, value in given.items())
    return "\n" + declarations + script_file(name)


def page(title, body="", script_text=""):
    """An HTML page; every page has report(fields) and isNative(fn) from scripts/common.js
    before its own script."""
    return (
        "<!doctype html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\">"
        f"<title>{html.escape(title)}</title><style>{STYLE}</style></head>"
        f"<body>{body}<script>{script('common.js')}{script_text}</script></body></html>\n"
    )


def block(n, inner, attrs=""):
    """Block N: a large, absolutely placed element, so that a test can click it at known
    coordinates. Blocks stand in two columns of four: the centre of block N is at
    x = 300 + 640 * (N // 4), y = 90 + 200 * (N % 4) in the page."""
    left, top = 640 * (n // 4), 200 * (n % 4)
    return f'<div class="block" style="left:{left}px;top:{top}px"{attrs}>{inner}</div>'


def not_found():
    return (404, [("Content-Type", HTML_TYPE)], page("Bulunamadi", "<h1>404</h1>").encode())
