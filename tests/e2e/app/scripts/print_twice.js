window.addEventListener('load', function () {
  window.print();
  window.print();
  report({page: 'print-twice', event: 'called', title: document.title,
          saved: String(window.__hvPrintTitle), seq: String(window.__hvPrintSeq)});
  setTimeout(function () {
    window.print();
    report({page: 'print-twice', event: 'called-again', title: document.title,
            saved: String(window.__hvPrintTitle), seq: String(window.__hvPrintSeq)});
    setTimeout(function () {
      report({page: 'print-twice', event: 'after', title: document.title,
              saved: String(window.__hvPrintTitle), seq: String(window.__hvPrintSeq)});
    }, 1000);
  }, 50);
});
