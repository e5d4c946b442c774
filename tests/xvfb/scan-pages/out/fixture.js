// Test page of window main for the scan-events test: listens for the scan events, turns auto
// scan on, and keeps the record of everything it heard in the stash file (stash_write), one
// whole document per change, written one after another so the file only ever grows.
(function () {
  var T = window.__TORAVEL__;
  var log = function (t) { document.getElementById('log').textContent += t + ' '; };
  if (!T) return log('no shell');
  var record = { ready: false, calls: {}, events: [] };
  var writing = Promise.resolve();
  var save = function () {
    var text = JSON.stringify(record);
    writing = writing.then(function () {
      return T.invoke('stash_write', { json: text }).catch(function (e) { log('stash_write!' + e); });
    });
    return writing;
  };
  var call = function (cmd, args) {
    return T.invoke(cmd, args).then(function (v) { record.calls[cmd] = { ok: v }; },
                                    function (e) { record.calls[cmd] = { err: String(e) }; });
  };
  var names = ['scan-status', 'ocr-result', 'scan-fired', 'player-names'];
  Promise.all(names.map(function (name) {
    return T.listen(name, function (e) {
      record.events.push({ name: name, event: e.event, payload: e.payload });
      save();
    });
  })).then(function () {
    return call('set_auto_scan', { enabled: true, why: 'scan-events fixture' });
  }).then(function () {
    return call('notify_ui_ready', {});
  }).then(function () {
    record.ready = true;
    return save();
  });
})();
