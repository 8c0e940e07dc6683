// Given: next, the path to go to once done ('' to stay).
window.addEventListener('load', function () {
  var before = document.title;
  window.print();
  report({page: 'print', event: 'called', before: before, title: document.title});
  setTimeout(function () {
    report({page: 'print', event: 'after', title: document.title,
             saved: String(window.__hvPrintTitle)}).then(function () {
      if (next) location.href = next;
    });
  }, 1500);
});
