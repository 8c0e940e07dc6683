(function () {
  // Tells the page that it runs inside the desktop shell, so that it can act like a
  // native program: its WhatsApp button, for one, can open the WhatsApp application on
  // the computer rather than the WhatsApp web site.
  window.__HV_DESKTOP__ = true;

  var OPEN_PREFIX = "__halvora_open__:";
  var RESTORE_DELAY_MS = 250;

  var signal = "__halvora_print__";

  function isSignal(title) {
    return title === signal || title.indexOf(OPEN_PREFIX) === 0;
  }

  // The page's own title as the latest open or print call found it. A title that is
  // itself a signal is never remembered: put back, it would be read as a request again
  // (a second open call within the delay would restore the first call's signal, and the
  // shell would open the first address twice and leave the signal in the title).
  var pageTitle = "Halvora";
  var openSeq = 0;

  function remember(title) {
    if (!isSignal(title)) {
      pageTitle = title;
      return true;
    }
    return false;
  }

  window.__hvOpenExternal = function (url) {
    var previous = document.title;
    remember(previous);
    var flag = OPEN_PREFIX + String(url);
    var seq = ++openSeq;
    if (previous === flag) {
      // The same address again while its signal still shows: the title must change for
      // the shell to see the second request.
      document.title = pageTitle;
    }
    document.title = flag;
    setTimeout(function () {
      // Only the latest open call puts the title back.
      if (document.title === flag && openSeq === seq) {
        document.title = pageTitle;
      }
    }, RESTORE_DELAY_MS);
  };

  window.print = function () {
    var previous = document.title;
    if (remember(previous)) {
      window.__hvPrintTitle = previous;
    }
    var seq = (window.__hvPrintSeq || 0) + 1;
    window.__hvPrintSeq = seq;
    document.title = signal;
    setTimeout(function () {
      // Only the backup timer of the latest print call may put the title back: an older
      // call must neither wipe a newer call's signal early nor give the saved PDF the
      // old name, since the print job is named after the document title.
      // Without a remembered print title, the page title the bridge last saw stands in,
      // not `previous`, which may be an open signal that would be read again.
      if (document.title === signal && window.__hvPrintSeq === seq) {
        document.title = window.__hvPrintTitle || pageTitle;
      }
    }, RESTORE_DELAY_MS);
  };
})();
