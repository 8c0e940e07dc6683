(function () {
  // Tells the page that it runs inside the desktop shell, so that it can act like a
  // native program: its WhatsApp button, for one, can open the WhatsApp application on
  // the computer rather than the WhatsApp web site.
  window.__HV_DESKTOP__ = true;

  var OPEN_PREFIX = "__halvora_open__:";
  var RESTORE_DELAY_MS = 250;

  window.__hvOpenExternal = function (url) {
    var previous = document.title;
    var flag = OPEN_PREFIX + String(url);
    document.title = flag;
    setTimeout(function () {
      if (document.title === flag) {
        document.title = previous;
      }
    }, RESTORE_DELAY_MS);
  };

  var signal = "__halvora_print__";

  window.print = function () {
    var previous = document.title;
    if (previous !== signal && previous.indexOf(OPEN_PREFIX) !== 0) {
      window.__hvPrintTitle = previous;
    }
    var seq = (window.__hvPrintSeq || 0) + 1;
    window.__hvPrintSeq = seq;
    document.title = signal;
    setTimeout(function () {
      // Only the backup timer of the latest print call may put the title back: an older
      // call must neither wipe a newer call's signal early nor give the saved PDF the
      // old name, since the print job is named after the document title.
      if (document.title === signal && window.__hvPrintSeq === seq) {
        document.title = window.__hvPrintTitle || previous;
      }
    }, RESTORE_DELAY_MS);
  };
})();
