// The shell-open service's page script, in the top-level document of every page: a click
// on a link with target "_blank" to a web, mail or telephone address is cancelled and the
// address handed to the service (which opens only what its pattern admits).
(function () {
  'use strict';
  // Defined by the shell before any page script runs, and only on the application's pages;
  // elsewhere the click is still cancelled and nothing is asked.
  var invoke = window.__hvInvoke;
  var PREFIXES = ['http://', 'https://', 'mailto:', 'tel:'];

  function onClick(event) {
    var element = event.target;
    while (element && element.localName !== 'a') element = element.parentElement;
    if (!element) return;
    var href = element.href;
    if (typeof href !== 'string' || href === '') return;
    var known = PREFIXES.some(function (prefix) { return href.indexOf(prefix) === 0; });
    if (!known || element.target !== '_blank') return;
    event.preventDefault();
    if (typeof invoke === 'function') {
      invoke('plugin:shell|open', {path: href}).catch(function () {});
    }
  }

  function listen() {
    if (document.body) document.body.addEventListener('click', onClick);
  }

  if (document.readyState === 'interactive' || document.readyState === 'complete') {
    listen();
  } else {
    document.addEventListener('DOMContentLoaded', listen);
  }
})();
