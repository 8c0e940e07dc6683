var clicks = 0;
window.addEventListener('click', function (e) {
  clicks += 1;
  var a = e.target.closest('a');
  report({page: 'channel-links', event: 'click', id: a ? a.id : '', n: clicks,
          prevented: e.defaultPrevented, href: location.href});
});
report({page: 'channel-links', event: 'loaded', invoke: typeof window.__hvInvoke});
