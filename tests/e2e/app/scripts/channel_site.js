var type = typeof window.__hvInvoke, outcome = 'none';
function finish() { report({page: 'channel-site', invoke: type, call: outcome}); }
if (type === 'function') {
  window.__hvInvoke('plugin:app|version', {}).then(function (v) { outcome = 'ok:' + v; },
      function (e) { outcome = 'refused:' + e.message; }).then(finish);
} else { finish(); }
