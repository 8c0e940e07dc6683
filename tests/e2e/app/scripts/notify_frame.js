// A frame of another origin inside /test/notify: reports (on its own host) the permission it
// reads, what requestPermission() answers, and what a notification it makes does.
function r(fields) { fields.page = 'notify-frame'; return report(fields); }
var before = Notification.permission;
Notification.requestPermission().then(function (answer) {
  r({event: 'asked', permission: before, request: answer});
  var note = new Notification('Cerceveden', {body: 'Gosterilmemeli'});
  note.onshow = function () { r({event: 'shown'}); };
  note.onerror = function () { r({event: 'error'}); };
});
