// Page probe of first_paint.sh, run at the start of every document of the window through
// TORAVEL_PAGE_PROBE. first_paint.sh puts `window.__TORAVEL_FP__ = {origin, settings, runs}` before
// it. The first document (the program's own start on "/") only seeds the store of a returning
// player; then the window loads the blank page and "/" in turns, `runs` times each, every one a
// new document from the embedded table. Each load keeps its first contentful paint (the paint
// timing entry; where the engine has none, the first frame drawn once the body shows text) and
// the whole list goes to the stash file at the end.
(function () {
  var C = window.__TORAVEL_FP__;
  var T = window.__TORAVEL__;
  if (!C || !T || window.top !== window || window.location.origin !== C.origin) return;
  var local = window.localStorage;
  var KEY = 'first-paint-probe.v1';
  var state;
  try { state = JSON.parse(local.getItem(KEY)); } catch (e) { state = null; }
  if (!state) {
    var settings = {};
    try { settings = JSON.parse(local.getItem('toravel.settings.v1')) || {}; } catch (e) { settings = {}; }
    for (var k in C.settings) settings[k] = C.settings[k];
    local.setItem('toravel.settings.v1', JSON.stringify(settings));
    var order = [];
    for (var i = 0; i < C.runs; i++) order.push('/__blank.html', '/');
    state = { order: order, next: 0, results: [] };
    local.setItem(KEY, JSON.stringify(state));
    // The start-up document is not measured: let it settle, then begin the turns.
    setTimeout(function () { window.location.replace(C.origin + state.order[0]); }, 3000);
    return;
  }
  var path = window.location.pathname;
  var timed = typeof PerformanceObserver !== 'undefined' && (PerformanceObserver.supportedEntryTypes || []).indexOf('paint') >= 0;
  var fcp = null;
  var fallback = null;
  try {
    new PerformanceObserver(function (list) {
      list.getEntries().forEach(function (e) { if (e.name === 'first-contentful-paint' && fcp === null) fcp = e.startTime; });
    }).observe({ type: 'paint', buffered: true });
  } catch (e) { /* no paint timing: the frame fallback below */ }
  var frame = function () {
    if (fallback !== null) return;
    var text = document.body ? String(document.body.textContent || '').trim() : '';
    if (text) fallback = performance.now();
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  var started = performance.now();
  var finish = function () {
    var paint = timed ? fcp : fallback;
    if (paint === null && performance.now() - started < 15000) return void setTimeout(finish, 100);
    state.results.push({ path: path, paint: paint, kind: timed ? 'fcp' : 'frame' });
    state.next += 1;
    local.setItem(KEY, JSON.stringify(state));
    if (state.next < state.order.length) {
      // A pause between loads, so the last page's late work (its hosts, its data) does not fall on the next one.
      setTimeout(function () { window.location.replace(C.origin + state.order[state.next]); }, 2000);
    } else {
      T.invoke('stash_write', { json: JSON.stringify({ done: true, results: state.results, engine: navigator.userAgent }) });
    }
  };
  setTimeout(finish, 300);
})();
