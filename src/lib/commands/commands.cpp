/*
 * Routes a page's command by name to its handler and answers through the call's reply.
 * dispatch_command looks the name up in kTable, bundles app, window label, arguments and reply
 * into a Call, and runs the handler. Handlers read their arguments first, through ARG, which
 * rejects and returns on the first error, so argument order decides which error a page sees. Short
 * work answers before the handler returns; hotkey changes, side windows and the bbc commands
 * answer later from a spawned task, which must own copies of what it uses. The shared stores are
 * kept per App address behind a mutex until reset_command_state drops them.
 */
#include "lib/commands/commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/utf8_text.h"
#include "lib/commands/args.h"
#include "lib/one_app_probe.h"
#include "lib/scan/scan_runtime.h"
#include "lib/scan/scan_trace.h"
#include "lib/scan/scanner_state.h"
#include "lib/commands/commands_text.h"
#include "lib/side_windows.h"
#include "lib/game_mode.h"
#include "lib/lifecycle.h"
#include "lib/oauth_listener.h"
#include "lib/residency.h"
#include "lib/page_store.h"
#include "lib/stash.h"
#include "one_app/shared_store.h"
#include "tmpl_match/strip_diag.h"

namespace toravel {
namespace {

// Lives on dispatch_command's stack for the length of one handler. label and the JSON behind args
// refer into the Invocation, so work that outlasts the handler must copy what it needs; reply is
// already a copy and can be copied again into a task.
struct Call {
  App& app;
  const std::string& label;
  Args args;
  InvokeReply reply;
};

using Handler = void (*)(Call&);

// Reads one argument; the first missing or mistyped one rejects the call before any work.
#define ARG(var, expr)                  \
  auto var##_res = (expr);              \
  if (!var##_res.ok()) {                \
    c.reply.reject(var##_res.error());  \
    return;                             \
  }                                     \
  auto var = std::move(var##_res).value()  // NOLINT(bugprone-macro-parentheses): `var` names the variable declared

void resolve_null(Call& c) { c.reply.resolve(Json(nullptr)); }

template <class T>
void resolve_optional(Call& c, const std::optional<T>& v) {
  // An empty optional is a successful answer of JSON null, so pages can tell "nothing there" from
  // a rejection.
  c.reply.resolve(v ? Json(*v) : Json(nullptr));
}

void reply_status(Call& c, const Status& s) {
  if (s.ok()) resolve_null(c);
  else c.reply.reject(s.error());
}

// Slot for per-game arrays and playtime calls: 1 for an SF6 label, 0 for any other label, so an
// unrecognised window counts as the first game.
int game_index(const std::string& label) { return label_is_sf6(label) ? 1 : 0; }


// Without a usable temp folder the sink is built with no path instead of failing the command. The
// clock is captured by reference, so the sink must not outlive the app's platform; times before
// the epoch are clamped to 0.
ScanTraceSink trace_sink(App& app) {
  auto dir = app.temp_dir();
  Clock& clock = app.platform().clock;
  return ScanTraceSink{dir.ok() ? std::optional<std::filesystem::path>(dir.value()) : std::nullopt,
                       [&clock] { return std::max<std::int64_t>(0, clock.unix_ms()); }};
}

// Half away from zero, and never "-0".
double rounded_ms(double ms) {
  double r = std::round(ms);
  // std::round(-0.4) gives -0.0, which compares equal to 0 and is replaced by plain 0.0; 2.5
  // becomes 3 and -2.5 becomes -3.
  return r == 0 ? 0.0 : r;
}

// ---- Scanner control and scan diagnostics --------------------------------------------------

void cmd_set_auto_scan(Call& c) {
  ARG(enabled, c.args.flag("enabled"));
  ARG(why, c.args.optional_text("why"));
  auto& s = scanner_state();
  // The two games have separate switches, chosen by the calling window. On the non-SF6 side
  // exchange() returns the previous value in the same atomic step, so sending true twice traces
  // one change, not two.
  if (label_is_sf6(c.label)) {
    s.auto_scan_sf6.store(enabled);
  } else if (s.auto_scan_tekken.exchange(enabled) != enabled) {
    trace_gate_change(trace_sink(c.app), "auto", enabled, why);
  }
  resolve_null(c);
}

void cmd_set_scan_online_only(Call& c) {
  ARG(enabled, c.args.flag("enabled"));
  // One flag shared by both games: whichever window calls last decides it.
  scanner_state().online_only.store(enabled);
  resolve_null(c);
}

void cmd_get_scan_status(Call& c) {
  auto& s = scanner_state();
  c.reply.resolve(Json(label_is_sf6(c.label) ? s.present_sf6.load() : s.present_tekken.load()));
}

void cmd_set_scan_window(Call& c) {
  ARG(title, c.args.optional_text("title"));
  // A missing, null or blank title clears the choice. Trimming serves only this test; the title is
  // stored as sent, so " Game " keeps its spaces.
  if (title && !trim_unicode_space(*title).empty()) scanner_state().scan_window_title.set(*title);
  else scanner_state().scan_window_title.set(std::nullopt);
  resolve_null(c);
}

void cmd_list_windows(Call& c) { list_windows_command(c.app, c.reply); }
void cmd_preview_scan_window(Call& c) {
  ARG(title, c.args.text("title"));
  preview_scan_window_command(c.app, title, c.reply);
}
void cmd_capture_now(Call& c) { capture_now_command(c.app, c.label, c.reply); }

void cmd_set_ocr_hotkey(Call& c) {
  ARG(accelerator, c.args.text("accelerator"));
  App& app = c.app;
  // The Call is gone once the handler returns, so the task takes its own copies of the reply and
  // the accelerator. The app is held by reference and must outlive the task.
  InvokeReply reply = c.reply;
  app.spawn_task([&app, accelerator, reply] {
    Status s = set_ocr_hotkey(app, accelerator);
    if (s.ok()) reply.resolve(Json(nullptr));
    else reply.reject(s.error());
  });
}

void cmd_get_hotkey_registered(Call& c) {
  c.reply.resolve(Json(c.app.shell().hotkey_registered.load()));
}

void cmd_scan_trace(Call& c) {
  ARG(kind, c.args.text("kind"));
  ARG(ms, c.args.number("ms"));
  ARG(hidden, c.args.flag("hidden"));
  ScanTraceSink sink = trace_sink(c.app);
  // The page's kind is filtered by keep_trace_kind_chars before it enters the line, and the
  // timestamp comes from the sink's own clock, not from the page.
  sink.append(front_trace_line(sink.now(), keep_trace_kind_chars(kind), rounded_ms(ms), hidden));
  resolve_null(c);
}

void cmd_get_last_fired_report(Call& c) {
  resolve_optional(c, scanner_state().last_fired_report.get());
}

void cmd_get_last_miss_report(Call& c) {
  resolve_optional(c, scanner_state().last_miss_report.get());
}

void cmd_get_last_player_names(Call& c) {
  // get() hands back an optional of its own, so the reply is built from a local value. An empty
  // slot answers null.
  std::optional<Json> copy = scanner_state().last_player_names[game_index(c.label)].get();
  c.reply.resolve(copy ? *copy : Json(nullptr));
}

void cmd_fired_correct_score(Call& c) {
  ARG(from, c.args.text("from"));
  ARG(to, c.args.text("to"));
  c.reply.resolve(fired_correct_score_reply(from, to));
}

void cmd_get_scanlab_state(Call& c) { c.reply.resolve(Json(R"({"selected":null,"tick":null})")); }

void cmd_set_debug_window(Call& c) {
  // The title is read although its value is unused: a title of the wrong type gets the argument
  // error, and any other call gets the rejection below.
  ARG(title, c.args.optional_text("title"));
  (void)title;
  c.reply.reject("devビルド限定の機能です");
}

// ---- Game windows, shell and start at log-on -----------------------------------------------

void resolve_json_text(Call& c, const std::string& text) {
  // Takes text that is already JSON. Wrapping it in Json(text) would send it as a quoted string
  // instead.
  c.reply.resolve_json_text(text);
}

// The toravel:: qualifier is needed because this handler has the same name; an unqualified call
// would find the handler, which takes a Call, and not compile.
void cmd_get_game_mode(Call& c) { resolve_json_text(c, toravel::cmd_get_game_mode(c.app)); }

void cmd_set_game_mode(Call& c) {
  ARG(mode, c.args.text("mode"));
  resolve_json_text(c, toravel::cmd_set_game_mode(c.app, mode));
}

void cmd_open_other_game(Call& c) {
  toravel::cmd_open_other_game(c.app, c.label);
  resolve_null(c);
}

void cmd_notify_ui_ready(Call& c) {
  toravel::cmd_notify_ui_ready(c.app);
  resolve_null(c);
}

void cmd_shared_get(Call& c) {
  ARG(key, c.args.text("key"));
  resolve_optional(c, shared_store_of(c.app).get(key));
}

void cmd_shared_set(Call& c) {
  ARG(key, c.args.text("key"));
  ARG(value, c.args.optional_text("value"));
  // The caller's label goes along with the write, and a missing or null value reaches the store as
  // an empty optional. The page gets set()'s own result back.
  c.reply.resolve(Json(shared_store_of(c.app).set(key, value, c.label)));
}

void cmd_one_app_probe(Call& c) {
  ARG(who, c.args.text("who"));
  ARG(report, c.args.text("report"));
  one_app_probe(c.app, who, report);
  resolve_null(c);
}

void cmd_set_residency(Call& c) {
  ARG(enabled, c.args.flag("enabled"));
  ARG(lang, c.args.text("lang"));
  auto applied = set_residency(c.app, enabled, lang);
  // Answers with the value set_residency returned, not the requested flag, so a page should take
  // its state from the reply.
  if (applied.ok()) c.reply.resolve(Json(applied.value()));
  else c.reply.reject(applied.error());
}

void cmd_get_packaged_autostart_state(Call& c) {
  resolve_optional(c, get_packaged_autostart_state(c.app));
}

void cmd_open_startup_settings(Call& c) { reply_status(c, open_startup_settings(c.app)); }

void cmd_is_msix_package(Call& c) { c.reply.resolve(Json(c.app.platform().packaged.is_packaged())); }

void cmd_open_url(Call& c) {
  ARG(url, c.args.text("url"));
  // The page's address is checked before the launcher sees it; a refused one never reaches the
  // platform.
  if (!open_url_accepted(url)) {
    c.reply.reject(kOpenUrlRefused);
    return;
  }
  reply_status(c, c.app.platform().launcher.open_url(url));
}

void cmd_start_oauth_server(Call& c) {
  ARG(lang, c.args.text("lang"));
  ARG(state, c.args.text("state"));
  App& app = c.app;
  // The listener's callback can run after this call has ended, so the target is an owned string,
  // not the Call's label. Calls from any window other than SF6's send the event to the main
  // window.
  const std::string target = label_is_sf6(c.label) ? kSf6Label : kMainLabel;
  auto port = start_oauth_listener(
      lang, state,
      [&app, target](const std::string& url) {
        (void)app.emit_json(target, kOauthCallbackEvent, Json(url));
      },
      app.platform().threads, app.platform().clock);
  // The reply carries the port; the callback address arrives separately as an event, so a page
  // should be listening for it before the sign-in can finish.
  if (port.ok()) c.reply.resolve(Json(port.value()));
  else c.reply.reject(port.error());
}

// ---- Local data and files ------------------------------------------------------------------

void cmd_stash_write(Call& c) {
  ARG(json, c.args.text("json", kNoTextCap));
  auto path = stash_path(c.app.app_data_dir());
  if (!path.ok()) {
    c.reply.reject(path.error());
    return;
  }
  reply_status(c, stash_write(path.value(), json));
}

void cmd_stash_read(Call& c) {
  auto path = stash_path(c.app.app_data_dir());
  if (!path.ok()) {
    c.reply.reject(path.error());
    return;
  }
  auto text = stash_read(path.value());
  // A successful read may hold no text, which answers null; a failed read rejects.
  if (text.ok()) resolve_optional(c, text.value());
  else c.reply.reject(text.error());
}

void cmd_stash_delete(Call& c) {
  auto path = stash_path(c.app.app_data_dir());
  if (!path.ok()) {
    c.reply.reject(path.error());
    return;
  }
  reply_status(c, stash_delete(path.value()));
}

// A batch of the page's changed store keys; answers once every file of it is on disk.
void cmd_store_put(Call& c) {
  ARG(batch, c.args.text("batch", kNoTextCap));
  // The folder depends on the calling window's label, which the page cannot pass as an argument.
  auto dir = page_store_dir(c.app.app_data_dir(), c.label);
  if (!dir.ok()) {
    c.reply.reject(dir.error());
    return;
  }
  reply_status(c, page_store_put(dir.value(), batch));
}

void cmd_playtime_pull(Call& c) {
  // The game comes from the window's label, here and in the three commands below, so a page cannot
  // name the other game's record in its arguments.
  c.reply.resolve(Json(c.app.playtime().pull_text(game_index(c.label))));
}

void cmd_playtime_ack(Call& c) {
  ARG(until, c.args.integer("until"));
  c.app.playtime().ack_until(game_index(c.label), until);
  resolve_null(c);
}

void cmd_playtime_set_enabled(Call& c) {
  ARG(enabled, c.args.flag("enabled"));
  c.app.playtime().set_game_enabled(game_index(c.label), enabled);
  resolve_null(c);
}

void cmd_playtime_clear(Call& c) {
  c.app.playtime().clear_game(game_index(c.label));
  resolve_null(c);
}

void cmd_save_image_to_downloads(Call& c) {
  ARG(name, c.args.text("name"));
  ARG(bytes, c.args.bytes("bytes"));
  // Content and name are both checked before the folder is looked up, so a refused image leaves
  // the disk untouched. An image that is bad in both ways reports the content error.
  if (!has_png_signature(bytes)) {
    c.reply.reject(kNotPng);
    return;
  }
  if (!valid_image_name(name)) {
    c.reply.reject(kBadImageName);
    return;
  }
  auto folder = c.app.platform().folders.downloads();
  if (!folder.ok()) {
    c.reply.reject(folder.error());
    return;
  }
  auto made = ensure_dir(folder.value());
  if (!made.ok()) {
    c.reply.reject(made.error());
    return;
  }
  // Answers with the value save_png_new returns, so the page need not assume its requested name
  // was used.
  auto file = save_png_new(folder.value(), name, bytes);
  if (file.ok()) c.reply.resolve(Json(file.value()));
  else c.reply.reject(file.error());
}

// ---- Outside services and side windows -----------------------------------------------------

// Each runs as a task of its own: window builds wait on the UI thread.
void reply_task(Call& c, std::function<Status()> work) {
  // The reply is copied because the task may run after the Call is gone. For the same reason
  // `work` must own its arguments, and it should report failure through its Status: the catch in
  // dispatch_command covers the handler, not a task that runs later.
  InvokeReply reply = c.reply;
  c.app.spawn_task([reply, work = std::move(work)] {
    Status s = work();
    if (s.ok()) reply.resolve(Json(nullptr));
    else reply.reject(s.error());
  });
}

void cmd_bbc_login(Call& c) {
  App& app = c.app;
  reply_task(c, [&app] { return bbc_link_of(app).login(); });
}
void cmd_bbc_fetch(Call& c) {
  ARG(sid, c.args.text("sid"));
  App& app = c.app;
  // sid is captured by value; a reference would dangle once the handler returns.
  reply_task(c, [&app, sid] { return bbc_link_of(app).fetch(sid); });
}
void cmd_bbc_logout(Call& c) {
  App& app = c.app;
  reply_task(c, [&app] { return bbc_link_of(app).logout(); });
}
void cmd_open_move_page(Call& c) {
  ARG(url, c.args.text("url"));
  App& app = c.app;
  reply_task(c, [&app, url] { return open_move_page(app, url); });
}
void cmd_open_clip_page(Call& c) {
  ARG(url, c.args.text("url"));
  App& app = c.app;
  reply_task(c, [&app, url] { return open_clip_page(app, url); });
}

// ---- Frame-data curation ledgers -----------------------------------------------------------

// The project root of a development run, or the rejection. Writers name a key, never a path:
// the files are the fixed ledgers of the tree found from the working folder.
std::optional<std::filesystem::path> ledger_root(Call& c) {
  auto root = dev_framedata_dir(c.app.platform().env.working_dir());
  // The rejection is sent here, so a caller that gets an empty result must just return; rejecting
  // again would answer the call twice.
  if (!root) c.reply.reject(kNoProjectRoot);
  return root;
}

void cmd_save_hidden(Call& c) {
  ARG(wavu_id, c.args.text("wavuId"));
  ARG(hidden, c.args.flag("hidden"));
  ARG(reason, c.args.optional_text("reason"));
  // Trimmed so that " abc " and "abc" name the same row. The empty check follows the trim, which
  // makes a blank id count as missing.
  std::string id(trim_unicode_space(wavu_id));
  if (id.empty()) return c.reply.reject(kWavuIdRequired);
  auto root = ledger_root(c);
  if (!root) return;
  std::string why = reason.value_or("");
  // The callback edits the rows it is handed: hiding adds or replaces the row with the reason as
  // its single field, and unhiding an id that has no row changes nothing.
  reply_status(c, update_ledger(*root, LedgerKind::Hidden, [&](LedgerRows& rows) {
    if (hidden) rows[id] = {why};
    else rows.erase(id);
  }));
}

void cmd_save_override(Call& c) {
  ARG(wavu_id, c.args.text("wavuId"));
  ARG(name, c.args.text("name"));
  ARG(origin, c.args.optional_text("origin"));
  // A note argument is read (and type-checked) but the ledger's note is the one people wrote.
  ARG(note, c.args.optional_text("note"));
  (void)note;
  std::string id(trim_unicode_space(wavu_id));
  std::string trimmed_name(trim_unicode_space(name));
  if (id.empty() || trimmed_name.empty()) return c.reply.reject(kNameRequired);
  // An absent or blank origin becomes "manual"; any other origin is kept as sent, surrounding
  // spaces included.
  std::string from = origin && !trim_unicode_space(*origin).empty() ? *origin : std::string("manual");
  auto root = ledger_root(c);
  if (!root) return;
  reply_status(c, update_ledger(*root, LedgerKind::Overrides, [&](LedgerRows& rows) {
    // The note is written by people into the CSV; a new name keeps it.
    auto present = rows.find(id);
    // Rows are {name, origin, note}, so the note is field 2 and a shorter row counts as having
    // none. It is copied out before the assignment below replaces the row that holds it.
    std::string note = present != rows.end() && present->second.size() > 2 ? present->second[2] : "";
    rows[id] = {trimmed_name, from, note};
  }));
}

void cmd_save_dup_resolved(Call& c) {
  ARG(wavu_id, c.args.text("wavuId"));
  ARG(num, c.args.integer("num"));
  ARG(dropped, c.args.flag("dropped"));
  ARG(reason, c.args.optional_text("reason"));
  std::string id(trim_unicode_space(wavu_id));
  if (id.empty()) return c.reply.reject(kWavuIdRequired);
  auto root = ledger_root(c);
  if (!root) return;
  // The key joins id and number, so the same id can have separate rows for different numbers.
  std::string key = dup_resolved_key(id, num);
  std::string why = reason.value_or("");
  reply_status(c, update_ledger(*root, LedgerKind::DupResolved, [&](LedgerRows& rows) {
    if (dropped) rows[key] = {why};
    else rows.erase(key);
  }));
}

void cmd_save_hit_state(Call& c) {
  ARG(wavu_id, c.args.text("wavuId"));
  ARG(state, c.args.text("state"));
  ARG(note, c.args.optional_text("note"));
  std::string id(trim_unicode_space(wavu_id));
  if (id.empty()) return c.reply.reject(kWavuIdRequired);
  std::string nh(trim_unicode_space(state));
  // An empty state is allowed because it means "remove the row" below. Other text must match one
  // of the three states exactly after trimming, and the refusal quotes what was sent.
  if (!nh.empty() && nh != "浮き" && nh != "ダウン" && nh != "トルネード")
    return c.reply.reject(std::string(kUnknownHitState) + nh);
  auto root = ledger_root(c);
  if (!root) return;
  // Unlike in the overrides ledger, the note here comes from the call: leaving it out stores an
  // empty note over an earlier one.
  std::string kept_note = note.value_or("");
  reply_status(c, update_ledger(*root, LedgerKind::HitStates, [&](LedgerRows& rows) {
    if (nh.empty()) rows.erase(id);
    else rows[id] = {nh, kept_note};
  }));
}

#undef ARG

// The names are views of string literals, which last for the whole run, so views and pointers to
// entries may be kept.
struct Entry {
  std::string_view name;
  Handler handler;
};

// The size must equal the number of rows. Too small does not compile; too large would leave
// entries with an empty name and a null handler, which an empty command name would then match and
// call. Row order is also the order command_names() reports.
constexpr std::array<Entry, 47> kTable = {{
    {"set_auto_scan", cmd_set_auto_scan},
    {"set_scan_online_only", cmd_set_scan_online_only},
    {"get_scan_status", cmd_get_scan_status},
    {"set_scan_window", cmd_set_scan_window},
    {"list_windows", cmd_list_windows},
    {"preview_scan_window", cmd_preview_scan_window},
    {"capture_now", cmd_capture_now},
    {"set_ocr_hotkey", cmd_set_ocr_hotkey},
    {"get_hotkey_registered", cmd_get_hotkey_registered},
    {"scan_trace", cmd_scan_trace},
    {"get_last_fired_report", cmd_get_last_fired_report},
    {"get_last_miss_report", cmd_get_last_miss_report},
    {"get_last_player_names", cmd_get_last_player_names},
    {"fired_correct_score", cmd_fired_correct_score},
    {"get_scanlab_state", cmd_get_scanlab_state},
    {"set_debug_window", cmd_set_debug_window},
    {"get_game_mode", cmd_get_game_mode},
    {"set_game_mode", cmd_set_game_mode},
    {"open_other_game", cmd_open_other_game},
    {"notify_ui_ready", cmd_notify_ui_ready},
    {"shared_get", cmd_shared_get},
    {"shared_set", cmd_shared_set},
    {"one_app_probe", cmd_one_app_probe},
    {"set_residency", cmd_set_residency},
    {"get_packaged_autostart_state", cmd_get_packaged_autostart_state},
    {"open_startup_settings", cmd_open_startup_settings},
    {"is_msix_package", cmd_is_msix_package},
    {"open_url", cmd_open_url},
    {"start_oauth_server", cmd_start_oauth_server},
    {"stash_write", cmd_stash_write},
    {"stash_read", cmd_stash_read},
    {"stash_delete", cmd_stash_delete},
    {"store_put", cmd_store_put},
    {"playtime_pull", cmd_playtime_pull},
    {"playtime_ack", cmd_playtime_ack},
    {"playtime_set_enabled", cmd_playtime_set_enabled},
    {"playtime_clear", cmd_playtime_clear},
    {"save_image_to_downloads", cmd_save_image_to_downloads},
    {"bbc_login", cmd_bbc_login},
    {"bbc_fetch", cmd_bbc_fetch},
    {"bbc_logout", cmd_bbc_logout},
    {"open_move_page", cmd_open_move_page},
    {"open_clip_page", cmd_open_clip_page},
    {"save_hidden", cmd_save_hidden},
    {"save_override", cmd_save_override},
    {"save_dup_resolved", cmd_save_dup_resolved},
    {"save_hit_state", cmd_save_hit_state},
}};

// Exact, case-sensitive match by linear scan. With a duplicated name the first row wins.
const Entry* find_entry(std::string_view name) {
  for (const Entry& e : kTable)
    if (e.name.size() == name.size() && e.name == name) return &e;
  return nullptr;
}

}  // namespace

std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

const std::vector<std::string_view>& command_names() {
  // Built once on first use; C++ makes that initialisation thread-safe, and later calls return the
  // same vector.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    v.reserve(kTable.size());
    for (const Entry& e : kTable) v.push_back(e.name);
    return v;
  }();
  return names;
}

bool is_command(std::string_view name) { return find_entry(name) != nullptr; }

namespace {
std::mutex& stores_mu() {
  static std::mutex mu;
  return mu;
}
// Touch this map only while holding stores_mu(). The key is the App's address, not an identity
// that survives the App.
std::map<App*, std::unique_ptr<SharedStore>>& stores() {
  static std::map<App*, std::unique_ptr<SharedStore>> m;
  return m;
}
}  // namespace

SharedStore& shared_store_of(App& app) {
  // Held across both lookup and creation, so two threads asking first cannot build two stores. The
  // returned reference is used after the lock is released and stays valid until
  // reset_command_state erases the entry.
  std::lock_guard<std::mutex> lock(stores_mu());
  auto& slot = stores()[&app];
  if (!slot) {
    // Both callbacks keep a reference to the app, so it must outlive its store. The data folder is
    // asked for whenever the callback runs, and a failure is passed on as "no folder".
    slot = std::make_unique<SharedStore>(
        [&app]() -> std::optional<std::filesystem::path> {
          auto dir = app.app_data_dir();
          if (!dir.ok()) return std::nullopt;
          return dir.value();
        },
        [&app](const std::string& label, const std::string& key) {
          (void)app.emit_json(label, kSharedStoreEvent, Json(key));
        });
  }
  return *slot;
}

void dispatch_command(App& app, const Invocation& call, const InvokeReply& reply) {
  const Entry* e = find_entry(call.command);
  if (!e) {
    reply.reject(command_not_found_text(call.command));
    return;
  }
  // The Call gets a copy of the reply, leaving the original for the catch below. Args refers to
  // call.args, so the Invocation must stay alive until the handler returns.
  Call c{app, call.window_label, Args(call.command, call.args), reply};
  try {
    e->handler(c);
  } catch (const std::exception& ex) {
    // A body that throws still answers once; the page's promise must not hang.
    reply.reject(ex.what());
  }
}

void reset_command_state(App& app) {
  {
    // This inner scope releases the lock before forget_bbc_link runs, so the two are not nested.
    // Erasing destroys the store, and references from shared_store_of must no longer be in use.
    // Without the erase, a later App built at the same address would be given the old store.
    std::lock_guard<std::mutex> lock(stores_mu());
    stores().erase(&app);
  }
  forget_bbc_link(app);
}

}  // namespace toravel
