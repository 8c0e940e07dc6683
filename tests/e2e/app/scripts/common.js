// Before every page's own script: report(fields) sends the fields to "/report" on the
// page's own host, where they land in the request log as the query string.
function report(fields) {
  var q = new URLSearchParams(fields).toString();
  return fetch('/report?' + q, {cache: 'no-store'}).catch(function () {
    new Image().src = '/report?' + q + '&via=img';
  });
}
function isNative(fn) {
  return typeof fn === 'function' && /\[native code\]/.test(Function.prototype.toString.call(fn));
}
