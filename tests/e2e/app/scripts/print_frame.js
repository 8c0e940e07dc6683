var calls = 0;
document.addEventListener('click', function () {
  var n = ++calls;
  var error = '';
  try { window.print(); } catch (e) { error = String(e); }
  report({page: 'print-frame', event: 'called', n: n, native: isNative(window.print),
          error: error, top_title: parent.document.title});
  setTimeout(function () {
    report({page: 'print-frame', event: 'after', n: n, top_title: parent.document.title});
  }, 1500);
});
report({page: 'print-frame', event: 'loaded'});
