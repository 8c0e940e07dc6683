// Runs the suite the page was asked for (after channel.js and any further suites).
if (suites[suite]) {
  report({page: 'channel', suite: suite, event: 'loaded', invoke: typeof window.__hvInvoke});
  suites[suite]();
}
