// Test page of window sf6: never reports ready.
(function () {
  var T = window.__TORAVEL__;
  var log = function (t) { document.getElementById('log').textContent += t + ' '; };
  if (!T) return log('no shell');
  var call = function (cmd, args) {
    return T.invoke(cmd, args || {}).then(function (v) { log(cmd + '=' + JSON.stringify(v)); },
                                          function (e) { log(cmd + '!' + e); });
  };
  document.getElementById('other').onclick = function () { call('open_other_game'); };
  document.getElementById('res-on').onclick = function () { call('set_residency', { enabled: true, lang: 'en' }); };
  document.getElementById('res-off').onclick = function () { call('set_residency', { enabled: false, lang: 'en' }); };
})();
