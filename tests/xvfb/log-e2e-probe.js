// Page probe of the log end-to-end test, run at the start of every document of the real pages
// through TORAVEL_PAGE_PROBE. log_e2e_test.sh puts `window.__TORAVEL_E2E__ = {...}` before it:
// {origin: the window to watch, settings: merged into the stored settings before the first
// page reads them, games: how many games the finished record holds (0: a placeholder)}.
// It hears the scan events alongside the page, watches the route and the local store, and once
// the match is recorded it opens /log and then /log/list in the same window and keeps what each
// shows. Everything goes to the stash file (stash_write) as one document per change.
(function () {
  var C = window.__TORAVEL_E2E__;
  var T = window.__TORAVEL__;
  if (!C || !T || window.top !== window || window.location.origin !== C.origin) return;
  var local = window.localStorage, session = window.sessionStorage;
  var SEEDED = 'e2e-probe.seeded', MEMO = 'e2e-probe.memo';
  var read = function (store, key, empty) {
    try {
      var v = JSON.parse(store.getItem(key));
      return v === null || v === undefined ? empty : v;
    } catch (e) {
      return empty;
    }
  };

  if (!local.getItem(SEEDED)) {
    var settings = read(local, 'toravel.settings.v1', {});
    for (var k in C.settings) settings[k] = C.settings[k];
    local.setItem('toravel.settings.v1', JSON.stringify(settings));
    local.setItem(SEEDED, '1');
  }

  // What survives the navigations of this window: the events heard, the routes seen, the pages read.
  var memo = read(session, MEMO, { loads: 0, events: [], routes: [], pages: {}, step: 'scan' });
  memo.loads += 1;
  var keep = function () { session.setItem(MEMO, JSON.stringify(memo)); };
  keep();

  var names = ['scan-status', 'ocr-result', 'scan-fired', 'round-marks', 'sf6-you', 'sf6-result'];
  var listening = 0;
  names.forEach(function (name) {
    T.listen(name, function (e) {
      var p = e.payload;
      if (name === 'round-marks' && typeof p === 'string') {
        try { p = JSON.parse(p); } catch (err) { /* kept as text */ }
      }
      memo.events.push({ name: name, payload: p });
      keep();
      tick();
    }).then(function () { listening += 1; }, function () {});
  });
  // Ready once the probe hears the scan events and the page has shown text on two ticks in a row,
  // so the page's own listeners (registered when it first renders) are in place before the test
  // shows the game a frame.
  var rendered = 0;
  var ready = function () {
    var text = document.body ? String(document.body.innerText || '').trim() : '';
    rendered = text ? rendered + 1 : 0;
    return listening === names.length && rendered >= 2;
  };

  var heard = function (name, test) {
    return memo.events.some(function (e) { return e.name === name && (!test || test(e.payload)); });
  };
  var logs = function () { return read(local, 'toravel.matchlogs.v1', []); };
  var recorded = function () {
    return logs().some(function (r) {
      if (!r || !Array.isArray(r.games)) return false;
      return C.games > 0 ? r.games.length >= C.games : r.gamesFromImport === true;
    });
  };
  var textOf = function (el, sel) {
    var n = el.querySelector(sel);
    return n ? String(n.innerText || n.textContent || '').trim() : null;
  };
  var readPage = function () {
    var rows = Array.prototype.map.call(document.querySelectorAll('[data-testid="log-row"]'), function (r) {
      return {
        id: r.getAttribute('data-id'),
        text: String(r.innerText || '').replace(/\s+/g, ' ').trim(),
        result: textOf(r, '[data-testid="result"]'),
        your: textOf(r, '[data-testid="your-char"]'),
        opp: textOf(r, '[data-testid="opp-char"]'),
        games: textOf(r, '[data-testid="games"]'),
        wins: r.querySelectorAll('[data-testid="games"] .lg-dot-your').length,
        losses: r.querySelectorAll('[data-testid="games"] .lg-dot-opp').length
      };
    });
    var body = document.body ? String(document.body.innerText || '').replace(/\s+/g, ' ').trim() : '';
    return { path: window.location.pathname, rows: rows, text: body.slice(0, 6000) };
  };

  var writing = Promise.resolve();
  var last = '';
  var report = function () {
    var state = {
      loads: memo.loads,
      step: memo.step,
      path: window.location.pathname + window.location.search,
      ready: ready(),
      sheetOpened: memo.routes.some(function (r) { return r.indexOf('/sheet?') === 0; }),
      recorded: recorded(),
      youHeard: heard('sf6-you'),
      resultHeard: heard('sf6-result'),
      away: heard('round-marks', function (p) { return p && p.games === null; }),
      done: memo.step === 'done',
      routes: memo.routes,
      events: memo.events,
      pages: memo.pages,
      matchLogs: logs(),
      characters: read(local, 'toravel.characters.v1', []),
      sheets: read(local, 'toravel.sheets.v1', []).map(function (s) {
        return s && { id: s.id, characterId: s.characterId, gameId: s.gameId, role: s.role };
      }),
      settings: (function (s) {
        return { pSide: s.pSide, sf6MyChar: s.sf6MyChar, lang: s.lang, autoScan: s.autoScan };
      })(read(local, 'toravel.settings.v1', {})),
      resultSeen: read(session, 'toravel.sf6ResultSeen', null)
    };
    var text = JSON.stringify(state);
    if (text === last) return;
    last = text;
    writing = writing.then(function () {
      return T.invoke('stash_write', { json: text }).catch(function () {});
    });
  };

  var pageSince = 0;
  var tick = function () {
    var route = window.location.pathname + window.location.search;
    if (memo.routes[memo.routes.length - 1] !== route) {
      memo.routes.push(route);
      keep();
    }
    var finished = C.games > 0 ? recorded() && heard('round-marks', function (p) { return p && p.games === null; })
                               : recorded() && heard('sf6-result');
    if (memo.step === 'scan' && finished) {
      memo.step = 'log';
      keep();
      window.location.assign('/log');
      return;
    }
    var at = { log: '/log', list: '/log/list' }[memo.step];
    if (at && window.location.pathname === at) {
      // The page is read once its rows are there (or after 20 s without any, to show what it shows).
      if (!pageSince) pageSince = Date.now();
      var page = readPage();
      if (page.rows.length > 0 || Date.now() - pageSince > 20000) {
        memo.pages[memo.step] = page;
        memo.step = memo.step === 'log' ? 'list' : 'done';
        keep();
        if (memo.step === 'list') {
          window.location.assign('/log/list');
          return;
        }
      }
    }
    report();
  };
  setInterval(tick, 250);
})();
