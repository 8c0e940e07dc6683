window.addEventListener('load', function () {
  window.print();
  setTimeout(function () { location.href = '/projeler?from=print-away'; }, 50);
});
