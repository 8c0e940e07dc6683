"""Spell checking pages of the test application (the page for the spelling test).

/test/spelling: two text areas in a large monospaced font, "denetlenen" (checked, the
default) and "denetlenmeyen" (spellcheck="false"). Reports {page: 'spelling', ...}:
'ready' with, for each field, where its first character cell starts in the page (x, y),
the width of one character and the height of a line, so that a test can find a word on
the screen from its position in the text; 'input' {field, type, value} for every input
event of a field, with the text the page reads after it; 'focus' {field} when a field takes the
focus.
"""

from page_kit import page

SPELLING_STYLE = """
textarea { position: absolute; left: 40px; width: 900px; height: 110px; margin: 0;
           padding: 10px; border: 1px solid #c9d0e3; box-sizing: content-box;
           font: 28px/40px monospace; background: #fff; color: #1c2333; resize: none; }
"""

SPELLING_SCRIPT = r"""
function r(fields) { fields.page = 'spelling'; return report(fields); }
var fields = document.querySelectorAll('textarea');
var measure = document.createElement('canvas').getContext('2d');
var ready = {event: 'ready'};
fields.forEach(function (field) {
  var style = getComputedStyle(field), box = field.getBoundingClientRect();
  measure.font = style.font;
  ready[field.id] = [
    Math.round(box.left + field.clientLeft + parseFloat(style.paddingLeft)),
    Math.round(box.top + field.clientTop + parseFloat(style.paddingTop)),
    measure.measureText('m').width, parseFloat(style.lineHeight)].join(',');
  field.addEventListener('input', function (e) {
    r({event: 'input', field: field.id, type: e.inputType, value: field.value});
  });
  field.addEventListener('focus', function () { r({event: 'focus', field: field.id}); });
});
document.fonts.ready.then(function () { r(ready); });
"""


def spelling_page(page):
    body = ("<h1>Yazim denetimi</h1>"
            f"<style>{SPELLING_STYLE}</style>"
            '<textarea id="denetlenen" style="top:100px"></textarea>'
            '<textarea id="denetlenmeyen" spellcheck="false" style="top:260px"></textarea>')
    return page("Yazim denetimi", body, SPELLING_SCRIPT)


def route(host, path, query, cfg):
    """The spelling page, or None when the request is not for it."""
    if host == cfg.app_host and path == "/test/spelling":
        return spelling_page(page)
    return None
