// /test/notify: the application's notifications. On load it reports the permission it
// reads (`event=loaded`). Clicks: block 0 shows "Sahne hazir" with the tag "sahne", block 1
// another of that tag (replacing it), block 2 closes the last one, block 3 asks with
// requestPermission() (which WebKit answers only on a user gesture) and reports the answer
// (`event=asked`). Each notification reports show, click, close and error with its number.
function r(fields) { fields.page = 'notify'; return report(fields); }
var last = null, count = 0;
function show(title, options) {
  var n = count++;
  var note = new Notification(title, options);
  note.onshow = function () { r({event: 'shown', n: n, title: title}); };
  note.onclick = function () { r({event: 'clicked', n: n, title: title}); };
  note.onclose = function () { r({event: 'closed', n: n}); };
  note.onerror = function () { r({event: 'error', n: n}); };
  last = note;
}
var actions = [
  function () { show('Sahne hazir', {body: 'Bolum 1 kaydedildi', tag: 'sahne'}); },
  function () { show('Sahne hazir', {body: 'Bolum 2 kaydedildi', tag: 'sahne'}); },
  function () { if (last) last.close(); },
  function () {
    Notification.requestPermission().then(function (answer) {
      r({event: 'asked', answer: answer});
    });
  },
];
document.querySelectorAll('.block').forEach(function (block, i) {
  if (actions[i]) block.addEventListener('click', function () { actions[i](); });
});
r({event: 'loaded', permission: Notification.permission});
