// Page probe of home_startup_test.sh, run at the start of every document of the real pages through
// TORAVEL_PAGE_PROBE. home_startup_test.sh puts `window.__TORAVEL_HOME__ = {origin, settings}`
// before it: the settings are merged into the stored ones before the first page reads them. Once
// the home page has rendered it keeps the route and the page's section titles in the stash file.
(function () {
  var C = window.__TORAVEL_HOME__;
  var T = window.__TORAVEL__;
  if (!C || !T || window.top !== window || window.location.origin !== C.origin) return;
  var local = window.localStorage;
  if (!local.getItem('home-probe.seeded')) {
    var settings = {};
    try { settings = JSON.parse(local.getItem('toravel.settings.v1')) || {}; } catch (e) { settings = {}; }
    for (var k in C.settings) settings[k] = C.settings[k];
    local.setItem('toravel.settings.v1', JSON.stringify(settings));
    local.setItem('home-probe.seeded', '1');
  }
  var sent = false;
  var tick = function () {
    var home = document.querySelector('[data-testid="home-page"]');
    if (sent || !home) return;
    var titles = Array.prototype.map.call(home.querySelectorAll('.hm-title'), function (h) { return String(h.textContent || '').trim(); });
    if (!titles.length) return;
    sent = true;
    var state = { home: true, path: window.location.pathname, lang: document.documentElement.lang, titles: titles, text: String(home.innerText || '').slice(0, 4000) };
    T.invoke('stash_write', { json: JSON.stringify(state) }).catch(function () { sent = false; });
  };
  setInterval(tick, 200);
})();
