// Takes any offered update at once through the real bridge and reports the outcome as the
// process's exit code: 10 no update, 11 check failed, 12 install failed, 13 no progress seen.
(function () {
  var T = window.__TORAVEL__;
  if (!T || T.label !== "main") return;
  function exit(code) {
    T.invoke("plugin:process|exit", { code: code });
  }
  T.updater.check({ headers: { "x-toravel-recheck": "1" } }).then(
    function (u) {
      if (!u) return exit(10);
      var started = false;
      var chunks = 0;
      u.downloadAndInstall(function (e) {
        if (e.event === "Started") started = true;
        if (e.event === "Progress") chunks += 1;
      }).then(
        function () {
          if (!started || chunks === 0) return exit(13);
          T.process.relaunch();
        },
        function () {
          exit(12);
        },
      );
    },
    function () {
      exit(11);
    },
  );
})();
