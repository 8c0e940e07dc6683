document.addEventListener('keydown', function (e) {
  var isZ = String(e.key).toLowerCase() === 'z';
  var action = isZ && e.metaKey ? (e.shiftKey ? 'redo' : 'undo') : 'none';
  report({page: 'keys', key: e.key, meta: e.metaKey, ctrl: e.ctrlKey, shift: e.shiftKey,
          bubbles: e.bubbles, trusted: e.isTrusted, action: action});
});
report({page: 'keys', event: 'loaded'});
