// The editor benchmark's page (bench_pages.py): ProseMirror holding the script given in
// the page's JSON block; see bench_pages.py for what it reports.

var PM = window.ProseMirror;
var kinds = ['scene', 'action', 'character', 'parenthetical', 'dialogue', 'transition'];
var specs = {doc: {content: 'block+'}, text: {}};
kinds.forEach(function (kind) {
  specs[kind] = {content: 'text*', group: 'block',
                 parseDOM: [{tag: 'p.' + kind}],
                 toDOM: function () { return ['p', {class: kind}, 0]; }};
});
var schema = new PM.Schema({nodes: specs});
var started = performance.now();
var lines = JSON.parse(document.getElementById('script').textContent);
var doc = schema.node('doc', null, lines.map(function (l) {
  return schema.node(l[0], null, l[1] ? [schema.text(l[1])] : []);
}));
var view = new PM.EditorView(document.getElementById('editor'), {
  state: PM.EditorState.create({doc: doc, plugins: [
    PM.history(), PM.keymap({'Mod-z': PM.undo, 'Mod-Shift-z': PM.redo}),
    PM.keymap(PM.baseKeymap)]})
});
var built = performance.now() - started;

function afterFrame(then) {  // once the next frame has been drawn
  requestAnimationFrame(function () { setTimeout(then, 0); });
}
function charWidth() {
  var s = document.createElement('span');
  s.style.font = getComputedStyle(view.dom).font;
  s.style.position = 'absolute';
  s.textContent = 'xxxxxxxxxxxxxxxxxxxx';
  document.body.appendChild(s);
  var w = s.getBoundingClientRect().width / 20;
  s.remove();
  return w;
}
function caretFields(fields) {
  var c = view.coordsAtPos(view.state.selection.head);
  fields.left = c.left.toFixed(1);
  fields.top = c.top.toFixed(1);
  fields.bottom = c.bottom.toFixed(1);
  fields.cw = charWidth().toFixed(2);
  fields.dpr = window.devicePixelRatio;
  return fields;
}
function placeCaret(pos) {
  var tr = view.state.tr.setSelection(PM.TextSelection.create(view.state.doc, pos));
  view.dispatch(tr);
  view.focus();
  var c = view.coordsAtPos(pos);  // the caret's line in the middle of the window
  document.scrollingElement.scrollTop += c.top - (window.innerHeight >> 1);
}
function endOfMiddle() {  // the end of the first character cue past the middle
  var d = view.state.doc, half = d.childCount >> 1, pos = 0, found = -1;
  d.forEach(function (node, offset, index) {
    if (found < 0 && index >= half && node.type.name === 'character') {
      found = offset + node.nodeSize - 1;
    }
  });
  return found;
}
function scrollThrough() {
  var root = document.scrollingElement, step = window.innerHeight, frames = 0, t0;
  root.scrollTop = 0;
  afterFrame(function () {
    t0 = performance.now();
    function next() {
      frames += 1;
      root.scrollTop += step;
      if (root.scrollTop + step < root.scrollHeight) {
        requestAnimationFrame(next);
      } else {
        afterFrame(function () {
          report({page: 'editor', event: 'scrolled', ms: (performance.now() - t0).toFixed(1),
                  frames: frames, height: root.scrollHeight});
        });
      }
    }
    requestAnimationFrame(next);
  });
}
// Where a typed letter's time goes inside the page, letter by letter (wall-clock ms, so the
// benchmark can set them beside its own key press and screen reading): the keydown reaching
// the page, the editor's DOM changed (input), the next frame's animation callbacks, and the
// task right after that frame (style, layout and the frame's paint done).
var stages = [];
function now() { return performance.timeOrigin + performance.now(); }
window.addEventListener('keydown', function (e) {
  if (e.key.length !== 1) return;
  var s = {key: now(), input: 0, frame: 0, after: 0};
  stages.push(s);
  requestAnimationFrame(function () {
    s.frame = now();
    setTimeout(function () { s.after = now(); }, 0);
  });
}, true);
view.dom.addEventListener('input', function () {
  var s = stages[stages.length - 1];
  if (s && !s.input) s.input = now();
}, true);
function reportStages() {  // F9: the letters' stages since the last F9, then forgotten
  var base = stages.length ? stages[0].key : 0;
  function list(name) {
    return stages.map(function (s) { return s[name] ? (s[name] - base).toFixed(1) : ''; })
        .join(',');
  }
  report({page: 'editor', event: 'stages', base: base.toFixed(1), key: list('key'),
          input: list('input'), frame: list('frame'), after: list('after')});
  stages = [];
}
window.addEventListener('keydown', function (e) {
  if (e.key === 'F9') {
    e.preventDefault();
    reportStages();
  } else if (e.key === 'F2' || e.key === 'F3') {
    e.preventDefault();
    var where = e.key === 'F2' ? 'middle' : 'end';
    placeCaret(where === 'middle' ? endOfMiddle() : view.state.doc.content.size - 1);
    afterFrame(function () {
      report(caretFields({page: 'editor', event: 'caret', where: where}));
    });
  } else if (e.key === 'F4') {
    e.preventDefault();
    scrollThrough();
  }
}, true);

placeCaret(view.state.doc.content.size - 1);
afterFrame(function () {
  report(caretFields({page: 'editor', event: 'ready', where: 'end',
                      paragraphs: view.dom.childElementCount, build_ms: built.toFixed(0),
                      since_start_ms: performance.now().toFixed(0)}));
});
