// Before every page's own script: report(fields) sends the fields to "/report" on the
// page's own host, where they land in the request log as the query string.
function report(fields) {
  var q = new URLSearchParams(fields).toString();
  // keepalive: a report sent just before the page is left (a click that follows a link in
  // the window) still reaches the server; a plain fetch is aborted with its document.
  return fetch('/report?' + q, {cache: 'no-store', keepalive: true}).catch(function () {
    new Image().src = '/report?' + q + '&via=img';
  });
}
function isNative(fn) {
  return typeof fn === 'function' && /\[native code\]/.test(Function.prototype.toString.call(fn));
}
