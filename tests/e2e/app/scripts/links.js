var clicks = 0;
document.querySelectorAll('.block').forEach(function (b) {
  b.addEventListener('click', function (e) {
    var a = b.querySelector('a');
    clicks += 1;
    report({page: 'links', event: 'click', id: a.id, n: clicks, title: document.title,
            href: location.href});
    if (e.target !== a) a.click();
  });
});
report({page: 'links', event: 'loaded'});
