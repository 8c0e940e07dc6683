// /test/permissions: one request per block, made on a click, each reported with its outcome
// (`event=outcome`, `kind`, `ok`, and the error's `name` and `code` or the value's `detail`).
// Blocks: 0 location, 1 microphone, 2 camera, 3 display capture, 4 pointer lock,
// 5 clipboard read, 6 device names. On load it reports what navigator.permissions.query()
// says for the kinds it knows (`event=loaded`).
function r(fields) { fields.page = 'permissions'; return report(fields); }
function outcome(kind, promise) {
  promise.then(function (detail) {
    r({event: 'outcome', kind: kind, ok: 1, detail: String(detail)});
  }, function (e) {
    r({event: 'outcome', kind: kind, ok: 0, name: (e && e.name) || '', code: (e && e.code) || 0,
       message: (e && e.message) || String(e)});
  });
}
function media(constraints) {
  return navigator.mediaDevices.getUserMedia(constraints).then(function (s) {
    s.getTracks().forEach(function (t) { t.stop(); });
    return 'stream';
  });
}
var actions = [
  function () {
    outcome('location', new Promise(function (ok, fail) {
      navigator.geolocation.getCurrentPosition(function () { ok('position'); }, fail,
                                               {timeout: 8000});
    }));
  },
  function () { outcome('microphone', media({audio: true})); },
  function () { outcome('camera', media({video: true})); },
  function () {
    outcome('display', navigator.mediaDevices.getDisplayMedia({video: true}).then(function () {
      return 'stream';
    }));
  },
  function (block) {
    outcome('pointer', new Promise(function (ok, fail) {
      document.addEventListener('pointerlockchange', function () {
        ok(document.pointerLockElement ? 'locked' : 'unlocked');
        document.exitPointerLock();
      }, {once: true});
      document.addEventListener('pointerlockerror', function () {
        fail({name: 'pointerlockerror'});
      }, {once: true});
      block.requestPointerLock();
    }));
  },
  function () { outcome('clipboard', navigator.clipboard.readText()); },
  function () {
    outcome('devices', navigator.mediaDevices.enumerateDevices().then(function (list) {
      return list.length + ':' + list.filter(function (d) { return d.label; }).length;
    }));
  },
];
document.querySelectorAll('.block').forEach(function (block, i) {
  block.addEventListener('click', function () { actions[i](block); });
});
var names = ['geolocation', 'microphone', 'camera', 'notifications'];
Promise.all(names.map(function (name) {
  return navigator.permissions.query({name: name}).then(function (s) { return s.state; },
                                                         function (e) { return 'error:' + e.name; });
})).then(function (states) {
  var fields = {event: 'loaded'};
  names.forEach(function (name, i) { fields[name] = states[i]; });
  r(fields);
});
