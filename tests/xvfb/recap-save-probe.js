// Page probe of the recap save test, run at the start of every document of the real pages through
// TORAVEL_PAGE_PROBE. It seeds this month's online matches once, opens this month's /recap in the main window,
// presses the save button twice once the image is drawn, and writes what the page said after each
// press to the stash file (stash_write): {"saves": ["<toast text>", ...], "done": true}.
(function () {
  var T = window.__TORAVEL__;
  if (!T || window.top !== window || window.location.origin !== 'toravel://localhost') return;
  var local = window.localStorage;
  if (!local.getItem('recap-probe.seeded')) {
    var now = Date.now();
    var records = [];
    for (var i = 0; i < 12; i++) {
      records.push({
        id: 'rec' + i, gameId: 'tekken8', source: 'auto', onlineMode: 'ranked', yourCharId: 'c-jin',
        oppCharId: i % 2 ? 'c-kaz' : 'c-jin', result: i % 3 ? 'win' : 'loss',
        // Within this month: spread over the hours before now, never before the 1st.
        createdAt: new Date(Math.max(now - i * 60000, new Date(new Date(now).getFullYear(), new Date(now).getMonth(), 1, 0, 30).getTime())).toISOString(),
        games: [{ result: i % 3 ? 'win' : 'loss' }]
      });
    }
    local.setItem('toravel.settings.v1', JSON.stringify({ lang: 'en', residencyIntroSeenV1: true }));
    local.setItem('toravel.characters.v1', JSON.stringify([
      { id: 'c-jin', gameId: 'tekken8', name: '仁', nameEn: 'Jin' },
      { id: 'c-kaz', gameId: 'tekken8', name: '一八', nameEn: 'Kazuya' }
    ]));
    local.setItem('toravel.matchlogs.v1', JSON.stringify(records));
    local.setItem('recap-probe.seeded', '1');
  }
  // This month's recap (the page opens on the month before by default).
  var d = new Date();
  var month = d.getFullYear() + '-' + (d.getMonth() < 9 ? '0' : '') + (d.getMonth() + 1);
  if (window.location.pathname.replace(/\/+$/, '') !== '/recap') {
    window.location.href = '/recap/?month=' + month;
    return;
  }
  var saves = [];
  var write = function (done) {
    return T.invoke('stash_write', { json: JSON.stringify({ saves: saves, done: done }) }).catch(function () {});
  };
  var toastText = function () {
    var el = document.querySelector('[data-testid="toast"]');
    return el ? String(el.textContent || '').trim() : '';
  };
  var pressed = 0, waiting = false, before = '';
  var timer = setInterval(function () {
    var button = document.querySelector('[data-testid="recap-save"]');
    if (waiting) {
      var text = toastText();
      if (!text || text === before) return;
      saves.push(text);
      waiting = false;
      if (saves.length === 2) {
        clearInterval(timer);
        write(true);
      } else write(false);
      return;
    }
    if (!button || button.disabled || pressed >= 2) return;
    before = toastText();
    pressed += 1;
    waiting = true;
    button.click();
  }, 200);
})();
