// Given: targets, what click 1, 2, ... opens (the last one again once they run out).
var clicks = 0;
document.addEventListener('click', function (e) {
  // Only the user's clicks: a script's click (the shell's download link, say) is no gesture.
  if (!e.isTrusted) return;
  var target = targets[Math.min(clicks, targets.length - 1)];
  clicks += 1;
  var w = null, error = '';
  try { w = window.open(target); } catch (e) { error = String(e); }
  report({page: 'window-open', event: 'opened', n: clicks, target: target,
           result: w === null ? 'null' : 'window', error: error, title: document.title});
});
report({page: 'window-open', event: 'loaded'});
