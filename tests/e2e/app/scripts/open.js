// Given: urls, the addresses to open one after the other.
var own = document.title;
var i = 0;
function next() {
  if (i >= urls.length) {
    report({page: 'open', event: 'done', title: document.title});
    return;
  }
  var n = i;
  var u = urls[i++];
  var kind = typeof window.__hvOpenExternal;
  var start = performance.now();
  if (kind === 'function') window.__hvOpenExternal(u);
  report({page: 'open', event: 'called', n: n, u: u, kind: kind, title: document.title});
  var watch = setInterval(function () {
    if (document.title === own) {
      clearInterval(watch);
      report({page: 'open', event: 'back', n: n, u: u,
               ms: Math.round(performance.now() - start)});
    }
  }, 5);
  setTimeout(function () {
    clearInterval(watch);
    report({page: 'open', event: 'after', n: n, u: u, title: document.title});
    next();
  }, 600);
}
window.addEventListener('load', next);
