// The placeholder page: reports what it sees of the desktop shell and tells it the page is ready.
(function () {
  var shell = window.__TORAVEL__;
  var state = document.getElementById('state');
  if (!shell) {
    state.textContent = 'desktop shell: no';
    return;
  }
  document.getElementById('other').addEventListener('click', function () {
    shell.invoke('open_other_game', {}).catch(function (e) { state.textContent = String(e); });
  });
  shell.invoke('get_game_mode', {}).then(function (gm) {
    state.textContent = 'desktop shell: yes · window ' + shell.label + ' · mode ' + gm.current;
  });
  shell.listen('game-mode', function (e) {
    state.textContent = 'desktop shell: yes · window ' + shell.label + ' · mode ' + e.payload.current;
  });
  shell.invoke('notify_ui_ready', {}).catch(function () {});
})();
