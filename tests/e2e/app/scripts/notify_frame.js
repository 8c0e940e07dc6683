// A page or frame of another origin than the application's (/test/notify's frames, and the
// site's page its block 4 leads to): on a click anywhere it asks with requestPermission()
// and then tries a notification, reporting on its own host the answer and the permission it
// reads (`event=asked`), then `shown` or `error`. Reports `event=loaded` first.
function r(fields) { fields.page = 'notify-frame'; return report(fields); }
document.addEventListener('click', function () {
  Notification.requestPermission().then(function (answer) {
    r({event: 'asked', request: answer, permission: Notification.permission});
    var note = new Notification('Cerceveden', {body: 'Gosterilmemeli'});
    note.onshow = function () { r({event: 'shown'}); };
    note.onerror = function () { r({event: 'error'}); };
  });
});
r({event: 'loaded'});
