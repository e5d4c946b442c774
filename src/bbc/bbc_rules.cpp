/*
 * Decides, without touching a window, which addresses the link's windows may load and which
 * messages from their pages count, and builds the script that sends those messages. The script
 * polls a page and reports by channel or by a navigation to the message scheme; the two decide
 * functions check that report against the same token and the window's current address before
 * handing back a message. Settings feed both sides, so the script's domain and the accepted host
 * must stay in step.
 */
#include "bbc/bbc_rules.h"

#include "common/json_text.h"
#include "common/utf8_text.h"
#include "common/web_url.h"

namespace toravel::bbc {

std::vector<std::string> BbcSettings::fetch_hosts() const {
  // The clamp keeps the end iterator inside the list when the count exceeds it. With the defaults,
  // 3 of 13 hosts are returned.
  std::size_t n = std::min(fetch_host_count, sign_in_hosts.size());
  return {sign_in_hosts.begin(), sign_in_hosts.begin() + static_cast<std::ptrdiff_t>(n)};
}

// The sid goes into the path unescaped, so callers must pass it through valid_sid first.
std::string BbcSettings::battlelog_page(const std::string& sid) const {
  return start_page + "/profile/" + sid + "/battlelog";
}

std::optional<BbcSettings> loopback_settings(std::string_view origin) {
  auto url = parse_web_url(origin);
  if (!url || url->scheme != "https" || !url->host || *url->host != "127.0.0.1" || !url->port) return std::nullopt;
  if (!url->username.empty() || !url->password.empty() || url->query || url->fragment) return std::nullopt;
  if (url->path != "/" && !url->path.empty()) return std::nullopt;
  BbcSettings s;
  s.domain = "127.0.0.1";
  s.www_host = "127.0.0.1";
  s.start_page = "https://127.0.0.1:" + std::to_string(*url->port) + "/6/buckler/ja-jp";
  s.sign_in_hosts = {"127.0.0.1"};
  s.fetch_host_count = 1;
  return s;
}

bool valid_sid(std::string_view sid) {
  if (sid.empty() || sid == "0") return false;
  for (char c : sid)
    if (c < '0' || c > '9') return false;
  return true;
}

// Percent decoding comes first because one character can span several escapes: "%E3%81%82" is
// three bytes but a single character.
std::string decode_message_body(std::string_view text) { return utf8_lossy(percent_decode_bytes(text)); }

namespace {
bool on_service_pages(const std::optional<std::string>& current, const BbcSettings& s) {
  if (!current) return false;
  auto url = parse_web_url(*current);
  if (!url) return false;
  // The prefix is 11 characters with its closing slash, so "/6/bucklerx" and a bare "/6/buckler"
  // both fail.
  return url->scheme == "https" && url->host && *url->host == s.www_host &&
         url->path.compare(0, 11, "/6/buckler/") == 0;
}
}  // namespace

BbcDecision decide_navigation(const std::string& label, std::string_view target, bool window_exists,
                              const std::optional<std::string>& current_url, std::string_view token,
                              const BbcSettings& s) {
  auto url = parse_web_url(target);
  if (!url) return {};  // no scheme at all
  if (url->scheme == kMessageScheme) {
    if (!window_exists || !on_service_pages(current_url, s)) return {};
    // Without the empty-token test, a bare "/" path would match.
    if (token.empty() || url->path != "/" + std::string(token)) return {};
    BbcMessage m{url->host.value_or(""), url->fragment ? decode_message_body(*url->fragment) : ""};
    return {false, std::move(m)};
  }
  if (url->scheme == "about") return {true, std::nullopt};
  if (url->scheme == "https" && url->host) {
    // Every label other than the sign-in one gets the shorter fetch list.
    bool ok = label == kLoginLabel ? host_in_domain_list(*url->host, s.sign_in_hosts)
                                   : host_in_domain_list(*url->host, s.fetch_hosts());
    return {ok, std::nullopt};
  }
  return {};
}

std::optional<BbcMessage> decide_channel_message(std::string_view text, bool window_exists,
                                                 const std::optional<std::string>& current_url,
                                                 std::string_view token, const BbcSettings& s) {
  if (!window_exists || !on_service_pages(current_url, s) || token.empty()) return std::nullopt;
  const std::string head = "battlelog/" + std::string(token) + "#";
  if (text.substr(0, head.size()) != head) return std::nullopt;
  // The channel carries the text unescaped, so percent decoding here would corrupt a document
  // containing "%41".
  return BbcMessage{"battlelog", utf8_lossy(text.substr(head.size()))};
}

std::optional<std::string> login_new_window_target(std::string_view target, const BbcSettings& s) {
  auto url = parse_web_url(target);
  if (!url || url->scheme != "https" || !url->host || !host_in_domain_list(*url->host, s.sign_in_hosts))
    return std::nullopt;
  return std::string(target);
}

// Each tick sends at most one message, and its flag is set before sending so later ticks don't
// repeat it. A JSON.parse failure is swallowed with the flag still unset, so the next second tries
// again.
std::string watch_script(const BbcSettings& s, const std::string& token) {
  // The domain and token go in as JSON string literals, never as script text.
  return "(function () {\n"
         "  var DOMAIN = " + to_compact_json(Json(s.domain)) + ";\n"
         "  var TOKEN = " + to_compact_json(Json(token)) + ";\n"
         "  var CHANNEL = " + to_compact_json(Json(kWatchWorld)) + ";\n" + R"JS(
  var host = String(location.hostname || '');
  if (host !== DOMAIN && host.slice(-(DOMAIN.length + 1)) !== '.' + DOMAIN) return;
  var dataSent = false, profileSent = false;
  function send(kind, text) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var channel = kind === 'battlelog' && handlers && handlers[CHANNEL];
    if (channel) {
      channel.postMessage(kind + '/' + TOKEN + '#' + text);
      return;
    }
    location.href = 'toravel-bbc://' + kind + '/' + TOKEN + '#' + encodeURIComponent(text);
  }
  function tick() {
    if (!dataSent) {
      var el = document.getElementById('__NEXT_DATA__');
      if (el && /\/profile\/[0-9]+\/battlelog/.test(location.pathname)) {
        var text = el.textContent;
        var doc = JSON.parse(text);
        var page = doc && doc.page != null ? String(doc.page) : '';
        if (page.indexOf('battlelog') !== -1) {
          dataSent = true;
          send('battlelog', text);
          return;
        }
      }
    }
    if (!profileSent) {
      var anchors = document.querySelectorAll('a[href*="/profile/"]');
      for (var i = 0; i < anchors.length; i++) {
        var m = /\/profile\/([0-9]+)/.exec(anchors[i].getAttribute('href') || '');
        if (m && m[1] !== '0') {
          profileSent = true;
          send('sid', m[1]);
          return;
        }
      }
    }
  }
  setInterval(function () {
    try { tick(); } catch (e) {}
  }, 1000);
})();
)JS";
}

}  // namespace toravel::bbc
