#include "platform/bridge.h"

#include <cstdio>
#include <random>

namespace toravel {

std::string make_bridge_token() {
  unsigned char bytes[32];
  bool ok = false;
  if (FILE* f = std::fopen("/dev/urandom", "rb")) {
    ok = std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    std::fclose(f);
  }
  if (!ok) {
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::optional<std::string> expected_origin(const std::string& label) {
  if (label == "main") return std::string(kMainOrigin);
  if (label == "sf6") return std::string(kSf6Origin);
  return std::nullopt;
}

std::string acl_refusal(const std::string& name) {
  return "Command " + name + " not allowed by ACL";
}

namespace {
// Script body; LABEL and TOKEN are JSON string literals substituted below (never raw text).
const char* kBridgeScript = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  var LABEL = @LABEL@;
  var TOKEN = @TOKEN@;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.toravel;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var parse = JSON.parse.bind(JSON);
  var freeze = Object.freeze;
  var define = Object.defineProperty;
  var listeners = new Map();
  var nextId = 1;
  function invoke(cmd, args) {
    var msg = { cmd: String(cmd), args: (args && typeof args === 'object') ? args : {}, token: TOKEN };
    return post(msg).then(function (text) {
      var r = parse(text);
      if (r && Object.prototype.hasOwnProperty.call(r, 'err')) throw String(r.err);
      return r ? r.ok : null;
    }, function (e) { throw String(e && e.message ? e.message : e); });
  }
  function listen(event, fn) {
    var name = String(event);
    var id = nextId++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, fn);
    return Promise.resolve(function unlisten() {
      var m = listeners.get(name);
      if (m) m.delete(id);
    });
  }
  function dispatch(name, payloadText) {
    var m = listeners.get(String(name));
    if (!m || m.size === 0) return false;
    var payload = null;
    try { payload = parse(payloadText); } catch (e) { payload = null; }
    Array.from(m.values()).forEach(function (fn) {
      try { fn({ event: String(name), payload: payload }); } catch (e) { console.error(e); }
    });
    return true;
  }
  var api = freeze({
    label: LABEL,
    invoke: invoke,
    listen: listen,
    window: freeze({
      isVisible: function () { return invoke('plugin:window|is_visible', {}); },
      onFocusChanged: function (fn) {
        return listen('plugin:window-focus', function (e) { fn(e.payload === true); });
      }
    }),
    app: freeze({ getVersion: function () { return invoke('plugin:app|version', {}); } }),
    updater: freeze({
      check: function (opts) {
        var headers = opts && opts.headers && typeof opts.headers === 'object' ? opts.headers : {};
        return invoke('plugin:updater|check', { headers: headers }).then(function (u) {
          if (!u) return null;
          var version = String(u.version);
          return freeze({
            version: version,
            currentVersion: String(u.currentVersion),
            downloadAndInstall: function (onEvent) {
              var cb = typeof onEvent === 'function' ? onEvent : function () {};
              return listen('plugin:updater-progress', function (e) { cb(e.payload || {}); }).then(function (un) {
                return invoke('plugin:updater|download_and_install', { version: version }).then(
                  function (v) { un(); return v; }, function (e) { un(); throw e; });
              });
            }
          });
        });
      }
    }),
    process: freeze({ relaunch: function () { return invoke('plugin:process|restart', {}); } })
  });
  define(window, '__TORAVEL__', { value: api, writable: false, configurable: false, enumerable: false });
  define(window, '__toravelDispatch', { value: dispatch, writable: false, configurable: false, enumerable: false });
  window.__TORAVEL_ONE_APP__ = true;
})();
)JS";

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}
}  // namespace

std::string bridge_init_script(const std::string& label, const std::string& token) {
  std::string s = kBridgeScript;
  replace_all(s, "@LABEL@", Json(label).dump());
  replace_all(s, "@TOKEN@", Json(token).dump());
  return s;
}

std::optional<CheckedCall> check_page_message(const std::string& label,
                                              const std::string& origin, bool top_frame,
                                              const std::string& body_json,
                                              const std::string& token,
                                              std::string& refused_name) {
  refused_name.clear();
  Json body = Json::parse(body_json, nullptr, false);
  if (body.is_object()) {
    auto c = body.find("cmd");
    if (c != body.end() && c->is_string()) refused_name = c->get<std::string>();
  }
  auto want = expected_origin(label);
  if (!want || origin != *want || !top_frame) return std::nullopt;
  if (!body.is_object()) return std::nullopt;
  auto t = body.find("token");
  if (t == body.end() || !t->is_string() || token.empty()) return std::nullopt;
  // Constant-time compare: the token is the only secret of the bridge.
  const std::string& got = t->get_ref<const std::string&>();
  unsigned diff = got.size() ^ token.size();
  for (std::size_t i = 0; i < token.size(); ++i)
    diff |= static_cast<unsigned char>(token[i]) ^
            static_cast<unsigned char>(i < got.size() ? got[i] : 0);
  if (diff != 0) return std::nullopt;
  auto c = body.find("cmd");
  if (c == body.end() || !c->is_string()) return std::nullopt;
  CheckedCall call;
  call.cmd = c->get<std::string>();
  auto a = body.find("args");
  call.args = (a != body.end() && a->is_object()) ? *a : Json::object();
  return call;
}

}  // namespace toravel
