// Given: round, '1' (then loads itself again as round 2), '2' or ''.
function top_report() {
  var f = document.getElementById('f');
  var fromTop = 'unreadable';
  try { fromTop = typeof f.contentWindow.__HV_DESKTOP__; } catch (e) {}
  report({page: 'report', where: 'top', round: round,
          desktop_type: typeof window.__HV_DESKTOP__, desktop: String(window.__HV_DESKTOP__),
          open_type: typeof window.__hvOpenExternal, print_native: isNative(window.print),
          title: document.title, frame_desktop_type: fromTop}).then(function () {
    if (round === '1') location.href = '/test/report?round=2';
  });
}
document.getElementById('f').addEventListener('load', top_report);
