// Page probe of the broadcast window test, run at the start of every document of the real pages
// through TORAVEL_PAGE_PROBE. On the first page it puts the main window in full screen, then
// opens /broadcast; there it waits for the window to take the entry size, and on F9 (from the
// test script) leaves the page the way its own link does, inside the page, and waits for the
// exit size. Each state goes to the stash file (stash_write) for broadcast_window_test.sh.
(function () {
  var T = window.__TORAVEL__;
  if (!T || window.top !== window || window.location.origin !== 'toravel://localhost') return;
  var session = window.sessionStorage;
  var MEMO = 'bc-probe.memo';
  var memo;
  try { memo = JSON.parse(session.getItem(MEMO)) || {}; } catch (e) { memo = {}; }
  memo.step = memo.step || 'start';
  var keep = function () { session.setItem(MEMO, JSON.stringify(memo)); };
  var size = function () { return { w: window.innerWidth, h: window.innerHeight }; };
  var report = function () {
    memo.path = window.location.pathname;
    keep();
    T.invoke('stash_write', { json: JSON.stringify(memo) }).catch(function () {});
  };
  var waitFor = function (test, then) {
    var timer = setInterval(function () {
      if (test()) {
        clearInterval(timer);
        then();
      }
    }, 200);
  };

  if (memo.step === 'start') {
    // Full screen once the window is on screen; the broadcast page must leave it.
    waitFor(function () { return document.body && document.visibilityState === 'visible'; }, function () {
      T.invoke('plugin:window|set_fullscreen', { value: true }).catch(function () {});
      waitFor(function () { return window.innerWidth >= 1900 && window.innerHeight >= 1000; }, function () {
        memo.fullscreen = size();
        memo.step = 'broadcast';
        report();
        window.location.assign('/broadcast');
      });
    });
    return;
  }
  if (memo.step === 'broadcast' && window.location.pathname.replace(/\/+$/, '') === '/broadcast') {
    waitFor(function () { return document.querySelector('[data-testid^="broadcast-"]') && window.innerWidth === 1600 && window.innerHeight === 900; }, function () {
      memo.entered = size();
      report();
    });
    window.addEventListener('keydown', function (e) {
      if (e.key !== 'F9' || memo.step !== 'broadcast') return;
      // The page's own in-page link: the same leaving as a click on it.
      var link = document.querySelector('[data-testid="bc-back"]') || document.querySelector('main a[href]');
      if (!link) return;
      memo.step = 'leaving';
      keep();
      link.click();
      waitFor(function () { return window.innerWidth === 1280 && window.innerHeight === 860; }, function () {
        memo.step = 'left';
        memo.left = size();
        report();
      });
    });
  }
})();
