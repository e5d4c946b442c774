/*
 * Connects the pages in the game windows to native code through two injected scripts and checks
 * what comes back. A page's invoke fires a DOM event; the bridge world's script picks it up, adds
 * the token and posts it to the WebKit handler, and the reply returns as another event matched by
 * call id. On the native side check_page_message accepts a message only when origin, frame and
 * token all agree. The same origin rules decide where a window may navigate.
 */
#include "platform/bridge.h"

#include <cstdio>
#include <random>

namespace toravel {

// 32 random bytes become 64 lowercase hex digits, so the token needs no escaping in the script or
// in JSON.
std::string make_bridge_token() {
  unsigned char bytes[32];
  bool ok = false;
  if (FILE* f = std::fopen("/dev/urandom", "rb")) {
    ok = std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    std::fclose(f);
  }
  // A missing device and a short read both end here, and all 32 bytes are drawn again rather than
  // only the missing ones.
  if (!ok) {
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xAF is written as "af".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Port 0 and anything above 65535 give nullopt, which main_pages_origin treats as having no dev
// server.
std::optional<std::string> dev_server_origin(int port) {
  if (port < 1 || port > 65535) return std::nullopt;
  return "http://127.0.0.1:" + std::to_string(port);
}

// Falls back to the built-in origin both when no port is given and when the port is out of range.
std::string main_pages_origin(std::optional<int> dev_port) {
  if (dev_port)
    if (auto dev = dev_server_origin(*dev_port)) return *dev;
  return kMainOrigin;
}

// The dev port affects only "main"; "sf6" keeps its fixed origin. An unknown label gives nullopt,
// on which check_page_message refuses every message.
std::optional<std::string> expected_origin(const std::string& label, std::optional<int> dev_port) {
  if (label == "main") return main_pages_origin(dev_port);
  if (label == "sf6") return std::string(kSf6Origin);
  return std::nullopt;
}

std::string acl_refusal(const std::string& name) {
  return "Command " + name + " not allowed by ACL";
}

std::string origin_of(const std::string& uri) {
  auto colon = uri.find("://");
  if (colon == std::string::npos || colon == 0) return "";
  // When nothing follows the host, end is npos and substr takes the whole text.
  auto end = uri.find_first_of("/?#", colon + 3);
  return uri.substr(0, end);
}

// Own pages stay in the window, other web addresses are launched only on a user gesture, and
// everything else is refused.
GameNavigation game_window_navigation(const std::string& own_origin, const std::string& url,
                                      bool user_gesture) {
  // A blob of our own pages (a download the page offers) belongs to our origin.
  const std::string blob = "blob:";
  // The conditional yields a temporary string, which the const reference keeps alive until the
  // function returns.
  const std::string& inner = url.compare(0, blob.size(), blob) == 0 ? url.substr(blob.size()) : url;
  // The empty check is needed because origin_of returns "" for addresses like "about:blank"; an
  // empty own origin would then match them and let them stay.
  if (!own_origin.empty() && origin_of(inner) == own_origin) return GameNavigation::Stay;
  // Tests the full address, not the part behind "blob:", so a blob of a foreign origin is refused
  // even with a gesture.
  const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  return web && user_gesture ? GameNavigation::Launch : GameNavigation::Refuse;
}

namespace {
// The bridge world's half. ORIGIN and TOKEN are JSON string literals substituted below (never
// raw text). It checks the document's origin itself too: WebKit's allow list is the first
// gate, this one holds even where a pattern would match too much.
const char* kWorldScript = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  var ORIGIN = @ORIGIN@;
  var TOKEN = @TOKEN@;
  var ours = function () { return location.protocol + '//' + location.host === ORIGIN; };
  if (!ours()) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.toravel;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var doc = document;
  var stringify = JSON.stringify.bind(JSON);
  function answer(id, ok, text) {
    doc.dispatchEvent(new CustomEvent('toravel-bridge-reply', { detail: stringify({ id: id, ok: ok, text: text }) }));
  }
  doc.addEventListener('toravel-bridge-call', function (e) {
    if (typeof e.detail !== 'string' || !ours()) return;
    var call;
    try { call = JSON.parse(e.detail); } catch (x) { return; }
    if (!call || typeof call.id !== 'number') return;
    var args = call.args && typeof call.args === 'object' ? call.args : {};
    post({ cmd: String(call.cmd), args: args, token: TOKEN }).then(function (text) {
      answer(call.id, true, String(text));
    }, function (err) {
      answer(call.id, false, String(err && err.message ? err.message : err));
    });
  });
  Object.defineProperty(window, '__toravelDispatch', {
    value: function (name, payloadText) {
      if (!ours()) return false;
      doc.dispatchEvent(new CustomEvent('toravel-bridge-event', { detail: stringify([String(name), String(payloadText)]) }));
      return true;
    },
    writable: false, configurable: false, enumerable: false
  });
})();
)JS";

// The page world's half; LABEL is a JSON string literal. It holds no secret: whatever it sends
// goes through the world's half, which adds the token.
const char* kPageScript = R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  var LABEL = @LABEL@;
  var ORIGIN = @ORIGIN@;
  if (location.protocol + '//' + location.host !== ORIGIN) return;
  var doc = document;
  var parse = JSON.parse.bind(JSON);
  var stringify = JSON.stringify.bind(JSON);
  var freeze = Object.freeze;
  var define = Object.defineProperty;
  var listeners = new Map();
  var calls = new Map();
  var nextId = 1;
  var nextCall = 1;
  doc.addEventListener('toravel-bridge-reply', function (e) {
    var r;
    try { r = parse(e.detail); } catch (x) { return; }
    var waiting = r && calls.get(r.id);
    if (!waiting) return;
    calls.delete(r.id);
    if (r.ok) waiting.resolve(String(r.text)); else waiting.reject(String(r.text));
  });
  function post(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      calls.set(id, { resolve: resolve, reject: reject });
      doc.dispatchEvent(new CustomEvent('toravel-bridge-call', { detail: stringify({ id: id, cmd: cmd, args: args }) }));
    });
  }
  function invoke(cmd, args) {
    return post(String(cmd), (args && typeof args === 'object') ? args : {}).then(function (text) {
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
  doc.addEventListener('toravel-bridge-event', function (e) {
    var d;
    try { d = parse(e.detail); } catch (x) { return; }
    if (Array.isArray(d) && d.length === 2) dispatch(d[0], d[1]);
  });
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

// The search resumes behind the inserted text, so a replacement that contains the marker is not
// expanded again and the loop ends. The marker must not be empty.
void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}
}  // namespace

// The label and origin go into the page script, the origin and token into the world script. The
// token must never be substituted into the page script, since page code could then read it and
// post messages itself.
BridgeScripts bridge_init_scripts(const std::string& label, const std::string& token,
                                  const std::string& origin) {
  BridgeScripts out{kPageScript, kWorldScript};
  // dump() adds the quotes and escapes the content, so main arrives as "main" and a quote or
  // backslash in a value cannot end the literal early.
  replace_all(out.page, "@LABEL@", Json(label).dump());
  replace_all(out.page, "@ORIGIN@", Json(origin).dump());
  replace_all(out.world, "@ORIGIN@", Json(origin).dump());
  replace_all(out.world, "@TOKEN@", Json(token).dump());
  return out;
}

// Gives the command and its arguments once all checks pass, nullopt otherwise. The origin and
// top_frame arguments come from the caller, not from the message body, so a page cannot claim them
// in its JSON.
std::optional<CheckedCall> check_page_message(const std::string& label,
                                              const std::string& origin, bool top_frame,
                                              const std::string& body_json,
                                              const std::string& token,
                                              std::string& refused_name,
                                              std::optional<int> dev_port) {
  // Filled before any check so that the caller can name the command when refusing it. It stays
  // empty when the body is no object or has no textual cmd, and it is set on success too, so the
  // return value alone tells whether the call was accepted.
  refused_name.clear();
  // With exceptions turned off, malformed JSON becomes a discarded value that fails is_object.
  Json body = Json::parse(body_json, nullptr, false);
  if (body.is_object()) {
    auto c = body.find("cmd");
    if (c != body.end() && c->is_string()) refused_name = c->get<std::string>();
  }
  auto want = expected_origin(label, dev_port);
  // An origin that differs in scheme, host or port is refused, and so is a message from a
  // subframe, even one of the right origin.
  if (!want || origin != *want || !top_frame) return std::nullopt;
  if (!body.is_object()) return std::nullopt;
  auto t = body.find("token");
  // An empty expected token refuses everything; otherwise a message carrying an empty token would
  // match it.
  if (t == body.end() || !t->is_string() || token.empty()) return std::nullopt;
  // Constant-time compare: the token is the only secret of the bridge.
  const std::string& got = t->get_ref<const std::string&>();
  // Seeding with the lengths refuses a token that merely begins correctly: for "ab" against "abc"
  // each compared byte agrees, but 3 ^ 2 = 1 remains.
  unsigned diff = got.size() ^ token.size();
  // Runs over the full expected token and collects differences instead of stopping at the first,
  // so the time taken does not show how many leading characters were right. Positions past the end
  // of a shorter text count as 0.
  for (std::size_t i = 0; i < token.size(); ++i)
    diff |= static_cast<unsigned char>(token[i]) ^
            static_cast<unsigned char>(i < got.size() ? got[i] : 0);
  if (diff != 0) return std::nullopt;
  auto c = body.find("cmd");
  if (c == body.end() || !c->is_string()) return std::nullopt;
  CheckedCall call;
  call.cmd = c->get<std::string>();
  auto a = body.find("args");
  // Absent arguments, or ones that are an array or a plain value, become an empty object, so
  // command code can rely on getting an object.
  call.args = (a != body.end() && a->is_object()) ? *a : Json::object();
  return call;
}

}  // namespace toravel
