// Page probe of the kill test, run at the start of every document of the real pages through
// TORAVEL_PAGE_PROBE. kill_test.sh puts `window.__TORAVEL_KILL__ = {...}` before it:
// {origin: the window to drive, round: this start's number, seed: the round's seed, settings:
// merged into the stored settings before the first page of the first round reads them}.
// Once the page has rendered it reads what the local store holds of the earlier rounds (the
// check), then keeps writing the kinds of data a player makes, each in the store's own format:
// a match record, a sheet edit (the memo of a move), a note on a move, a drill check-off and a
// setting. Match records the page itself makes from the scan are taken as they appear.
// The writes go through the page's own store (window.__TORAVEL_STORE_HOOK__, which the store fills
// in when the probe puts it there) and count as saved once the store says so (hook.saved(): in the
// desktop shell, once the native side has the store's durable copy on disk).
// Its ledger goes to the stash file (stash_write, which returns once the file is on disk) around
// every write: first the write as pending, then, once the store reported it saved, as saved.
(function () {
  var C = window.__TORAVEL_KILL__;
  var T = window.__TORAVEL__;
  if (!C || !T || window.top !== window || window.location.origin !== C.origin) return;
  var local = window.localStorage;
  // The store fills this in when its module loads, before the page renders.
  var hook = {};
  window.__TORAVEL_STORE_HOOK__ = hook;
  var K = {
    matchLogs: 'toravel.matchlogs.v1',
    moveMemos: 'toravel.movememos.v1',
    moveNotes: 'toravel.movenotes.v1',
    checks: 'toravel.practicechecks.v1',
    settings: 'toravel.settings.v1'
  };
  var MEMO_KEY = 'kill-test:move', NOTES_KEY = 'kill-test:notes';
  var MARKS = 'toravel.storecopy.marks.v1', NAME_KEY = 'toravel.displayName';

  // Diagnostics for a lost setting: what WebKit's storage and the durable copy held of the
  // settings when this document started (before the store's restore), and every write of the
  // settings in this document with who made it (the probe, or the page's own code and its stack).
  var nameOf = function (text) {
    try {
      var v = JSON.parse(text);
      return v && typeof v === 'object' ? { name: v.displayName === undefined ? null : v.displayName, at: v.settingsUpdatedAt || null } : null;
    } catch (e) {
      return null;
    }
  };
  var markOf = function () {
    try { return (JSON.parse(local.getItem(MARKS)) || {})[K.settings] || null; } catch (e) { return null; }
  };
  var copyEntry = (window.__TORAVEL_STORE_COPY__ || {})[K.settings];
  var diag = {
    doc: window.location.pathname,
    pre: { webkit: nameOf(local.getItem(K.settings)), mark: markOf() },
    copy: copyEntry ? { n: copyEntry.n, value: copyEntry.v === null ? null : nameOf(copyEntry.v) } : null,
    trace: [],
    shared: []
  };
  var probeWriting = false;
  var onForeignWrite = function () {};
  var setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    var out = setItem.apply(this, arguments);
    if (this === local && key === K.settings) {
      var entry = { t: Date.now(), value: nameOf(value), by: 'probe' };
      if (!probeWriting) {
        var stack = String(new Error().stack || '').split('\n').slice(1, 9);
        entry.by = stack.map(function (l) { return l.replace(/^\s+/, '').replace(/toravel:\/\/localhost/g, ''); }).join(' < ');
      }
      diag.trace.push(entry);
      if (diag.trace.length > 40) diag.trace.shift();
      if (!probeWriting) onForeignWrite();
    } else if (this === local && key === MARKS && diag.trace.length) {
      var last = diag.trace[diag.trace.length - 1];
      if (last.mark === undefined) last.mark = markOf();
    }
    return out;
  };
  var SEEDED = 'kill-probe.seeded';
  if (!local.getItem(SEEDED)) {
    var first = {};
    try { first = JSON.parse(local.getItem(K.settings)) || {}; } catch (e) { first = {}; }
    for (var k in C.settings) first[k] = C.settings[k];
    local.setItem(K.settings, JSON.stringify(first));
    local.setItem(SEEDED, '1');
  }

  // A small seeded generator (mulberry32), so a round's writes repeat with its seed.
  var state = C.seed >>> 0;
  var random = function () {
    state = (state + 0x6d2b79f5) >>> 0;
    var t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  var parse = function (key) {
    var text = local.getItem(key);
    if (text === null) return { ok: true, value: null };
    try {
      return { ok: true, value: JSON.parse(text) };
    } catch (e) {
      return { ok: false, value: null };
    }
  };
  var list = function (key) {
    var v = parse(key).value;
    return Array.isArray(v) ? v : [];
  };
  var object = function (key) {
    var v = parse(key).value;
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  };
  var check = function () {
    // The store's JSON documents (its other keys hold plain text, as the install id does).
    var unparsable = [];
    var documents = /^toravel\.(sheets|games|characters|settings|movememos|movenotes|movesteps|played|adoptednotes|adoptedmatchupnotes|matchlogs|recentmatches|practice|practicechecks|combos|clips|focus|opponents|playtime)\.v1$|\.deleted\.v1$/;
    for (var i = 0; i < local.length; i++) {
      var key = local.key(i);
      if (key && documents.test(key) && !parse(key).ok) unparsable.push(key);
    }
    var settings = object(K.settings);
    return {
      unparsable: unparsable,
      matches: list(K.matchLogs).map(function (r) { return r && r.id; }).filter(Boolean),
      notes: (object(K.moveNotes)[NOTES_KEY] || []).map(function (n) { return n && n.id; }).filter(Boolean),
      checks: list(K.checks).map(function (c) { return c && c.itemId; }).filter(Boolean),
      memo: object(K.moveMemos)[MEMO_KEY] || null,
      setting: typeof settings.displayName === 'string' ? settings.displayName : null
    };
  };

  var ledger = { round: C.round, ready: false, check: null, pending: null, saved: [], scanSaved: [], writes: 0, diag: diag };
  var writing = Promise.resolve();
  var flush = function () {
    var text = JSON.stringify(ledger);
    var done = writing.then(function () {
      return T.invoke('stash_write', { json: text });
    });
    writing = done.catch(function () {});
    return done;
  };

  // A settings write the probe did not make is kept in the ledger at once, before a kill takes it.
  onForeignWrite = function () { if (ledger.ready) void flush().catch(function () {}); };
  // What the shared store tells this window of the display name, and what it then holds.
  if (typeof T.listen === 'function') {
    T.listen('shared-store', function (e) {
      var t = Date.now();
      if (!e || e.payload !== NAME_KEY) return;
      T.invoke('shared_get', { key: NAME_KEY }).then(function (v) {
        diag.shared.push({ t: t, v: v });
        if (diag.shared.length > 40) diag.shared.shift();
      }, function () {});
    }).catch(function () {});
  }

  var now = function () { return new Date().toISOString(); };
  var kinds = ['match', 'memo', 'note', 'check', 'setting'];
  var write = function (kind, id) {
    var at = now();
    if (kind === 'match') {
      var logs = list(K.matchLogs);
      logs.push({
        id: id, createdAt: at, updatedAt: at, yourCharId: 'kill-test-you', oppCharId: 'kill-test-opp',
        games: [true, false, true], result: 'win', source: 'manual'
      });
      hook.write(K.matchLogs, JSON.stringify(logs));
    } else if (kind === 'memo') {
      var memos = object(K.moveMemos);
      memos[MEMO_KEY] = id;
      hook.write(K.moveMemos, JSON.stringify(memos));
    } else if (kind === 'note') {
      var notes = object(K.moveNotes);
      var mine = Array.isArray(notes[NOTES_KEY]) ? notes[NOTES_KEY] : [];
      notes[NOTES_KEY] = mine.concat([{ id: id, text: 'note ' + id, u: at }]);
      hook.write(K.moveNotes, JSON.stringify(notes));
    } else if (kind === 'check') {
      var checks = list(K.checks);
      checks.push({ itemId: id, date: at.slice(0, 10), updatedAt: at });
      hook.write(K.checks, JSON.stringify(checks));
    } else {
      var settings = object(K.settings);
      settings.displayName = id;
      settings.settingsUpdatedAt = at;
      probeWriting = true;
      try {
        hook.write(K.settings, JSON.stringify(settings));
      } finally {
        probeWriting = false;
      }
    }
  };

  var n = 0;
  var step = function () {
    n += 1;
    var kind = kinds[Math.floor(random() * kinds.length)];
    var id = 'r' + C.round + 'n' + n;
    ledger.pending = { kind: kind, id: id };
    flush().then(function () {
      write(kind, id);
      return hook.saved();
    }).then(function () {
      ledger.saved.push({ kind: kind, id: id });
      ledger.pending = null;
      ledger.writes = n;
      return flush();
    }).then(function () {
      // Writes come in bursts and pauses, as a player's do.
      setTimeout(step, random() < 0.3 ? 0 : Math.floor(20 + random() * 300));
    }, function () { /* the bridge is gone: the program is going down */ });
  };

  // Match records the page makes from the scan count as saved once they are in the store.
  var scanned = {};
  var watchScan = function () {
    var fresh = list(K.matchLogs).filter(function (r) {
      return r && typeof r.id === 'string' && r.source === 'auto' && !scanned[r.id];
    });
    if (!fresh.length) return;
    fresh.forEach(function (r) { scanned[r.id] = true; });
    // Saved once the store says every write so far is (the scan's write is among them).
    hook.saved().then(function () {
      fresh.forEach(function (r) { ledger.scanSaved.push(r.id); });
      return flush();
    }, function () { /* not saved: not counted */ });
  };

  var rendered = 0;
  var started = false;
  setInterval(function () {
    var text = document.body ? String(document.body.innerText || '').trim() : '';
    rendered = text ? rendered + 1 : 0;
    if (!started && rendered >= 2 && typeof hook.write === 'function') {
      started = true;
      ledger.check = check();
      ledger.check.rendered = text.length;
      diag.post = { webkit: nameOf(local.getItem(K.settings)), mark: markOf() };
      ledger.check.matches.forEach(function (id) { scanned[id] = true; });
      ledger.ready = true;
      flush().then(step, function () {});
    }
    if (started) watchScan();
  }, 100);
})();
