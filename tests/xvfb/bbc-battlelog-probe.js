// Page probe of bbc_battlelog_test.sh, run at the start of every document of the real pages through
// TORAVEL_PAGE_PROBE. bbc_battlelog_test.sh puts `window.__TORAVEL_BBC__ = {origin, settings,
// refusedSid, texts: {ok, error}}` (the status lines in the page's language) before it: the settings (the link on, with a sid) are merged into the stored ones
// before the first page reads them. On the settings page it presses the link's fetch button as a
// user would, three times, each once the last one's status is in: the good document, the same again,
// and (after a reload that switches the sid to `refusedSid`) a page whose document is refused.
// What the link delivered, the status shown and the stored records after each go to the stash file.
(function () {
  var C = window.__TORAVEL_BBC__;
  var T = window.__TORAVEL__;
  if (!C || !T || window.top !== window || window.location.origin !== C.origin) return;
  var local = window.localStorage, session = window.sessionStorage;
  var MEMO = 'bbc-probe.memo';
  var read = function (store, key, empty) {
    try {
      var v = JSON.parse(store.getItem(key));
      return v === null || v === undefined ? empty : v;
    } catch (e) {
      return empty;
    }
  };
  var patchSettings = function (patch) {
    var s = read(local, 'toravel.settings.v1', {});
    for (var k in patch) s[k] = patch[k];
    local.setItem('toravel.settings.v1', JSON.stringify(s));
  };
  if (!local.getItem('bbc-probe.seeded')) {
    patchSettings(C.settings);
    local.setItem('bbc-probe.seeded', '1');
  }

  // What survives this window's reloads: the step and what each fetch gave.
  var memo = read(session, MEMO, { step: 'open', fetches: [], delivered: [] });
  var keep = function () { session.setItem(MEMO, JSON.stringify(memo)); };
  if (memo.step === 'refuse') {
    // Another profile, whose page's document is not a battle log. Changed here, before this
    // document's pages read the settings: the page before the reload may still write its own.
    patchSettings({ sf6BbcSid: C.refusedSid });
    memo.step = 'fetch3';
    keep();
  }

  // 32-bit FNV-1a over the UTF-16 code units: "the stored records did not change" without keeping them.
  var fingerprint = function (text) {
    var h = 2166136261;
    for (var i = 0; i < text.length; i++) {
      h ^= text.charCodeAt(i);
      h = Math.imul(h, 16777619) >>> 0;
    }
    return h.toString(16) + ':' + text.length;
  };
  var rawLogs = function () { return local.getItem('toravel.matchlogs.v1') || '[]'; };

  T.listen('bbc-battlelog', function (e) {
    var p = e.payload;
    memo.delivered.push(typeof p === 'string' ? p.length : -1);
    keep();
  }).catch(function () {});
  // The link's own errors ("timeout"), with when they came, for a failing run's report.
  T.listen('bbc-error', function (e) {
    (memo.linkErrors = memo.linkErrors || []).push({ text: String(e.payload), at: Date.now() });
    keep();
  }).catch(function () {});

  var last = '';
  var report = function () {
    var state = {
      step: memo.step,
      path: window.location.pathname,
      done: memo.step === 'done',
      delivered: memo.delivered,
      linkErrors: memo.linkErrors || [],
      fetches: memo.fetches,
      pendingStatus: memo.pendingStatus || null,
      statusLine: memo.statusLine === undefined ? null : memo.statusLine
    };
    if (memo.step === 'done') {
      var chars = read(local, 'toravel.characters.v1', []);
      state.characters = chars.map(function (c) { return c && { id: c.id, gameId: c.gameId, nameEn: c.nameEn }; });
      state.matchLogs = read(local, 'toravel.matchlogs.v1', []).map(function (r) {
        return r && {
          id: r.id, gameId: r.gameId, oppTekkenId: r.oppTekkenId, yourCharId: r.yourCharId, oppCharId: r.oppCharId,
          games: r.games, result: r.result, onlineMode: r.onlineMode, source: r.source, createdAt: r.createdAt
        };
      });
      var s = read(local, 'toravel.settings.v1', {});
      state.settings = { sf6BbcSid: s.sf6BbcSid, sf6BbcLastAt: s.sf6BbcLastAt, sf6BbcErrorAt: s.sf6BbcErrorAt, lang: s.lang };
    }
    var text = JSON.stringify(state);
    if (text === last) return Promise.resolve();
    last = text;
    return T.invoke('stash_write', { json: text }).catch(function () { last = ''; });
  };

  // The status the link's handler raises once a fetch's document has been imported (or refused).
  window.addEventListener('toravel:bbc-status', function (e) {
    var d = e.detail || {};
    if (d.kind !== 'ok' && d.kind !== 'error') return;
    var wait = { wait1: 'fetch2', wait2: 'refuse', wait3: 'done' }[memo.step];
    if (!wait) return;
    memo.pendingStatus = { kind: d.kind, n: d.n === undefined ? null : d.n, logs: fingerprint(rawLogs()), count: read(local, 'toravel.matchlogs.v1', []).length, next: wait };
    keep();
  });

  var tick = function () {
    if (memo.step === 'open') {
      memo.step = 'fetch1';
      keep();
      if (window.location.pathname !== '/settings/') {
        window.location.assign('/settings/');
        return;
      }
    }
    var line = document.querySelector('[data-testid="bbc-status"]');
    memo.statusLine = line ? String(line.textContent || '').trim() : null;
    if (memo.pendingStatus) {
      // The status line is read once the page shows this status's text (C.texts, in the page's
      // language), not the one before it.
      var st = memo.pendingStatus;
      var want = st.kind === 'ok' ? C.texts.ok.replace('{n}', String(st.n)) : C.texts.error;
      if (memo.statusLine !== want) {
        report();
        return;
      }
      st.text = memo.statusLine;
      st.warn = line.className;
      memo.step = st.next;
      delete st.next;
      delete memo.pendingStatus;
      memo.fetches.push(st);
      keep();
      if (memo.step === 'refuse') {
        window.location.reload();
        return;
      }
    }
    if (memo.step === 'done') {
      report();
      return;
    }
    var at = { fetch1: 'wait1', fetch2: 'wait2', fetch3: 'wait3' }[memo.step];
    if (at && window.location.pathname === '/settings/') {
      var button = document.querySelector('[data-testid="bbc-fetch"]');
      if (button && !button.disabled) {
        memo.step = at;
        keep();
        button.click();
      }
    }
    report();
  };
  setInterval(tick, 250);
})();
