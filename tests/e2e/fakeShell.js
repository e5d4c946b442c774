// A scripted stand-in for the desktop shell's init script, injected before the page loads.
// It defines the same frozen global the shell defines; replies come from a per-test script,
// every invoke is recorded, and tests raise events through the same dispatch function.
// The harness replaces the placeholder of the last line (the first occurrence of its name, so the
// name is written nowhere else in this file) with the test's shell settings before injecting it.
(function install(config) {
  config = config || {};
  var replies = config.replies || {};
  var calls = [];
  var listeners = {};
  var focusHandlers = [];
  var install = null;
  var updaterCalls = [];
  function reply(cmd) {
    var r = Object.prototype.hasOwnProperty.call(replies, cmd) ? replies[cmd] : null;
    if (r && typeof r === "object" && Object.prototype.hasOwnProperty.call(r, "reject")) {
      return Promise.reject(r.reject);
    }
    if (r && typeof r === "object" && Object.prototype.hasOwnProperty.call(r, "value")) {
      return Promise.resolve(r.value);
    }
    return Promise.resolve(r);
  }
  window.__fakeShell = {
    calls: calls,
    updaterCalls: updaterCalls,
    setReply: function (cmd, r) {
      replies[cmd] = r;
    },
    /** How many focus listeners the page has registered (its registration loads a chunk first). */
    focusListeners: function () {
      return focusHandlers.length;
    },
    focus: function (f) {
      focusHandlers.forEach(function (h) {
        h(f);
      });
    },
    setUpdate: function (u) {
      config.update = u;
    },
    updateEvent: function (e) {
      if (install) install.onEvent(e);
    },
    finishInstall: function (error) {
      var i = install;
      install = null;
      if (!i) return;
      if (error) i.reject(error);
      else i.resolve();
    },
    listenerCount: function (name) {
      return (listeners[name] || []).length;
    },
  };
  window.__toravelDispatch = function (name, payloadJsonText) {
    var payload = JSON.parse(payloadJsonText);
    (listeners[name] || []).slice().forEach(function (h) {
      h({ event: name, payload: payload });
    });
  };
  window.__TORAVEL__ = Object.freeze({
    label: config.label || "main",
    invoke: function (cmd, args) {
      calls.push({ cmd: cmd, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
      return reply(cmd, args);
    },
    listen: function (event, handler) {
      (listeners[event] = listeners[event] || []).push(handler);
      return Promise.resolve(function () {
        listeners[event] = (listeners[event] || []).filter(function (h) {
          return h !== handler;
        });
      });
    },
    window: Object.freeze({
      isVisible: function () {
        return Promise.resolve(config.visible !== false);
      },
      onFocusChanged: function (handler) {
        focusHandlers.push(handler);
        return Promise.resolve(function () {});
      },
    }),
    app: Object.freeze({
      getVersion: function () {
        return Promise.resolve(config.version || "6.2.0");
      },
    }),
    updater: Object.freeze({
      // config.update {version, currentVersion} offers an update; a test drives its install
      // through __fakeShell.updateEvent / finishInstall, and config.updateCheckFails rejects.
      check: function (opts) {
        updaterCalls.push({ cmd: "check", args: opts && opts.headers ? opts.headers : {} });
        if (config.updateCheckFails) return Promise.reject("network down");
        var u = config.update;
        if (!u) return Promise.resolve(null);
        return Promise.resolve({
          version: u.version,
          currentVersion: u.currentVersion || "6.2.0",
          downloadAndInstall: function (onEvent) {
            updaterCalls.push({ cmd: "install", args: { version: u.version } });
            return new Promise(function (resolve, reject) {
              install = { onEvent: onEvent, resolve: resolve, reject: reject };
            });
          },
        });
      },
    }),
    process: Object.freeze({
      relaunch: function () {
        updaterCalls.push({ cmd: "relaunch", args: null });
        return Promise.resolve();
      },
    }),
  });
  if (config.oneApp !== false) window.__TORAVEL_ONE_APP__ = true;
  // eslint-disable-next-line no-undef -- the placeholder the harness replaces with the settings
})(__CONFIG__);
