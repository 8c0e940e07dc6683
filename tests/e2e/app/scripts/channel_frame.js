// A frame (same-origin or not) reports whether it has a function of its own and whether it
// can reach the top page's.
var where = location.host;
var top_type = 'unreadable', top_call = 'none';
try { top_type = typeof window.top.__hvInvoke; } catch (e) { top_type = 'error:' + e.name; }
function finish() {
  report({page: 'channel-frame', where: where, own: typeof window.__hvInvoke,
          top: top_type, call: top_call});
}
if (top_type === 'function') {
  window.top.__hvInvoke('plugin:app|version', {}).then(function (v) { top_call = 'ok:' + v; },
      function (e) { top_call = 'refused:' + e.message; }).then(finish);
} else {
  finish();
}
