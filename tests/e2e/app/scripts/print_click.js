var SIGNAL = '__halvora_print__';
var calls = 0;
function state(fields) {
  fields.page = 'print-click';
  fields.title = document.title;
  fields.saved = String(window.__hvPrintTitle);
  fields.seq = String(window.__hvPrintSeq);
  return fields;
}
document.getElementById('print').addEventListener('click', function () {
  var n = ++calls;
  var own = document.title;
  var called = Date.now();
  window.print();
  var signalled = document.title === SIGNAL;
  var watch = setInterval(function () {
    if (document.title !== SIGNAL) {
      clearInterval(watch);
      report(state({event: 'printed', n: n, called: called, back: Date.now(),
                    signalled: signalled, own: own}));
    }
  }, 5);
  setTimeout(function () {
    clearInterval(watch);
    report(state({event: 'settled', n: n}));
  }, 1500);
});
document.getElementById('twice').addEventListener('click', function () {
  var n = ++calls;
  window.print();
  window.print();
  report(state({event: 'twice', n: n}));
  setTimeout(function () {
    window.print();
    report(state({event: 'twice-again', n: n}));
    setTimeout(function () { report(state({event: 'settled', n: n})); }, 1500);
  }, 50);
});
report({page: 'print-click', event: 'loaded'});
