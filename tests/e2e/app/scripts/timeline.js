// /test/timeline (bench_pages.py): the navigation's moments as the browser saw them, in
// milliseconds since the epoch.

window.addEventListener('load', function () {
  setTimeout(function () {
    var nav = performance.getEntriesByType('navigation')[0] || {};
    var origin = performance.timeOrigin, fields = {page: 'timeline', event: 'loaded'};
    ['redirectStart', 'fetchStart', 'requestStart', 'responseStart', 'responseEnd',
     'domContentLoadedEventStart', 'loadEventStart'].forEach(function (k) {
      if (nav[k]) fields[k] = (origin + nav[k]).toFixed(1);
    });
    fields.timeOrigin = origin.toFixed(1);
    var paint = performance.getEntriesByName('first-contentful-paint')[0];
    if (paint) fields.firstContentfulPaint = (origin + paint.startTime).toFixed(1);
    report(fields);
  }, 0);
});
