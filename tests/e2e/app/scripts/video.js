var v = document.getElementById('v');
var played = false;
v.addEventListener('timeupdate', function () {
  if (!played && v.currentTime > 0.5) {
    played = true;
    report({page: 'video', event: 'playing', time: v.currentTime.toFixed(2)});
  }
});
v.addEventListener('error', function () {
  report({page: 'video', event: 'error', code: v.error ? v.error.code : ''});
});
report({page: 'video', event: 'loaded'});
