report({page: 'frames', event: 'parsed'});
window.addEventListener('load', function () {
  report({page: 'frames', event: 'loaded', title: document.title});
});
