// The external opener's page script, in the top-level document of every page: a main-button
// click on a link with target "_blank", or with Control or Shift held, to a web, mail or
// telephone address is cancelled and the address handed to the opener (which opens only
// what the page's command scope admits). Super and Alt (Command and Option elsewhere) leave
// the click to the page.
(function () {
  'use strict';
  var invoke = window.__hvInvoke;  // see the shell-open script
  var PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = event.composedPath();
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] && path[i].tagName === 'A') {
        anchor = path[i];
        break;
      }
    }
    if (!anchor || !anchor.href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(anchor.href);
    } catch (e) {
      return;
    }
    if (PROTOCOLS.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    if (typeof invoke === 'function') {
      invoke('plugin:opener|open_url', {url: url.href}).catch(function () {});
    }
  });
})();
