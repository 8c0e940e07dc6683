// Median round trips. The page's clock is coarse (about 1 ms), so small calls are timed
// in batches of 100 sequential calls and each batch gives one per-call figure.
function median(xs) { xs.sort(function (a, b) { return a - b; }); return xs[xs.length >> 1]; }
function sequential(n, make) {
  var i = 0;
  function next() { return i++ < n ? make().then(next) : Promise.resolve(); }
  return next();
}
function batches(count, size, make) {
  var times = [], b = 0;
  function next() {
    if (b++ >= count) return Promise.resolve(times);
    var t = performance.now();
    return sequential(size, make).then(function () {
      times.push((performance.now() - t) / size);
      return next();
    });
  }
  return next();
}
var big = new Array((1 << 20) + 1).join('a');
var small = function () { return __hvInvoke('plugin:app|version', {}); };
var up = function () { return __hvInvoke('plugin:app|version', {pad: big}); };
var both = function () { return __hvInvoke('plugin:path|normalize', {path: big}); };
var result = {page: 'channel-bench', event: 'done'};
sequential(300, small).then(function () {
  return batches(30, 100, small);
}).then(function (t) {
  result.small_ms = median(t).toFixed(4);
  return batches(30, 1, up);
}).then(function (t) {
  result.up_ms = median(t).toFixed(1);
  return batches(30, 1, both);
}).then(function (t) {
  result.both_ms = median(t).toFixed(1);
  report(result);
});
