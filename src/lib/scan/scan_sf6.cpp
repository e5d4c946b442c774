/*
 * Runs one Street Fighter 6 scan cycle at a time and supplies the process's own readers for it. A
 * cycle finds the window, reports changes of presence, captures a frame and looks for both fighter
 * names. A new pair sends its events and opens two time windows; later cycles without a full pair
 * use them to look for the side marker and the result heading. Sf6ScanState carries pair,
 * deadlines, counters and name batch between cycles, so one loop must keep passing the same
 * object. Frames feed the batch only while the same pair stays visible.
 */
#include "lib/scan/scan_sf6.h"

#include "lib/scan/scan_capture.h"
#include "lib/scan/scan_discovery.h"
#include "tmpl_match/sf6/sf6_assets.h"

namespace toravel {

Sf6Readers process_sf6_readers() {
  Sf6Readers r;
  r.read_both = [](const RgbaFrame& f) { return sf6_read_both(f); };
  r.you = [](const RgbaFrame& f) -> std::optional<Sf6YouScores> {
    const YouTemplate* t = you_template();
    if (!t) return std::nullopt;
    // The order follows Sf6YouScores: right first, then left, both judged against the template's
    // one pass mark.
    return Sf6YouScores{sf6_you_score(f, *t, t->right), sf6_you_score(f, *t, t->left), t->pass};
  };
  r.result = [](const RgbaFrame& f) { return sf6_result_detect(f); };
  // Joins the row spans of the readers due this cycle. A template that is not loaded adds none, as
  // its reader cannot use the frame either.
  r.rows = [](std::uint32_t w, std::uint32_t h, bool you, bool result) {
    std::vector<RowSpan> rows;
    auto add = [&](const std::vector<RowSpan>& more) { rows.insert(rows.end(), more.begin(), more.end()); };
    if (const Sf6Assets* a = sf6_assets()) add(sf6_names_rows(w, h, *a));
    if (const YouTemplate* t = you_template(); you && t) add(sf6_you_rows(w, h, *t));
    if (const ResultTemplate* t = result_template(); result && t) add(sf6_result_rows(w, h, *t));
    return rows;
  };
  return r;
}

std::int64_t sf6_scan_cycle(Sf6ScanEnv& env, Sf6ScanState& s) {
  ScannerState& st = env.state;
  std::optional<WindowHandle> window;
  if (auto list = env.capture.list_windows(); list.ok()) window = match_sf6_window(env.capture, list.value());
  const bool present = window.has_value();

  if (env.playtime_tick) env.playtime_tick(present);

  // exchange stores the new value and returns the old one, so the event goes out on a change only,
  // not every cycle.
  if (st.present_sf6.exchange(present) != present) {
    (void)env.sink.emit("sf6", "scan-status", bool_payload(present));
    if (present && env.auto_switch) env.auto_switch();
  }

  if (!present) {
    // Forgetting the pair lets the same two fighters fire again once the window is back. The
    // marker and result deadlines are left running.
    s.last_pair.reset();
    env.names.dispatch(flush_name_batch(s.batch, kGameSf6));
    return kSf6AbsentPauseMs;
  }
  // The last pair is kept here, so switching automatic scanning off and on during one versus
  // screen does not fire it twice.
  if (!st.auto_scan_sf6.load()) {
    env.names.dispatch(flush_name_batch(s.batch, kGameSf6));
    return kSf6PresentPauseMs;
  }

  CapturedFrame shot;
  if (env.readers.rows && env.partial_capture) {
    // The rows the readers use this cycle; a frame to trim comes whole.
    const bool you = s.you_deadline.has_value(), result = s.result_deadline.has_value();
    const ReadRows rows = [&](std::uint32_t w, std::uint32_t h) { return env.readers.rows(w, h, you, result); };
    Result<CapturedFrame> got = capture_read_rows(env.capture, *window, rows, std::move(s.reuse));
    if (!got.ok()) return kSf6PresentPauseMs;  // the batch stays
    shot = std::move(got.value());
    Result<BlackFrameTest> black = black_test_held(env.capture, *window, shot, false);
    if (!black.ok() || black->black) {
      // KeepBuffer does not exist yet at this point, so the buffer is handed back by hand.
      s.reuse = std::move(shot.frame);
      return kSf6PresentPauseMs;
    }
    if (shot.held.empty()) shot.frame = trim_black_bars(std::move(shot.frame));
  } else {
    Result<RgbaFrame> whole = env.capture.capture_window(*window);
    if (!whole.ok()) return kSf6PresentPauseMs;  // the batch stays
    if (is_black_frame(whole.value())) return kSf6PresentPauseMs;
    shot.frame = trim_black_bars(std::move(whole.value()));
  }
  // Name batches keep whole frames: the rest of a partial one is captured on first demand.
  auto whole_frame = [&]() -> const RgbaFrame& {
    // Fills in the missing rows in place, so the reference taken below sees the completed frame
    // too.
    complete_frame(env.capture, *window, shot);
    return shot.frame;
  };
  // Returns the buffer to the state on every way out from here, exceptions included. It must be
  // declared after shot, so that it is destroyed while shot is still alive.
  struct KeepBuffer {
    Sf6ScanState& s;
    CapturedFrame& shot;
    ~KeepBuffer() { s.reuse = std::move(shot.frame); }
  } keep{s, shot};
  const RgbaFrame& frame = shot.frame;
  const Sf6FighterNames reading = env.readers.read_both(frame);
  const std::int64_t now = env.clock.steady_ms();

  if (reading.left && reading.right) {
    std::pair<std::string, std::string> pair{reading.left->display, reading.right->display};
    if (s.last_pair && *s.last_pair == pair) {
      // A batch already handed over takes no more frames: this one need not be completed.
      if (batch_takes_frames(s.batch)) env.names.dispatch(add_frame_to_batch(s.batch, whole_frame(), kGameSf6));
    } else {
      env.names.dispatch(start_name_batch(s.batch, whole_frame(), pair.first, pair.second, now, kGameSf6));
      s.last_pair = pair;
      std::optional<std::string> lines;
      // If the pair cannot be turned into text, only ocr-result is dropped; scan-fired still goes
      // out and the deadlines still open.
      try {
        lines = template_pair_text(sf6_hit_to_ocr_line(*reading.left, 0), sf6_hit_to_ocr_line(*reading.right, 1));
      } catch (const std::exception&) {
      }
      if (lines) (void)env.sink.emit("sf6", "ocr-result", text_payload(*lines));
      (void)env.sink.emit("sf6", "scan-fired", sf6_fired_payload());
      // Both deadlines count from this cycle's steady time: a pair at 1,000,000 ms leaves the
      // marker until 1,240,000 and the result until 1,600,000.
      s.you_deadline = now + kSf6YouWindowMs;
      s.result_deadline = now + kSf6ResultWindowMs;
      s.result_seen = false;
    }
    s.not_both = 0;
    return kSf6PresentPauseMs;
  }

  env.names.dispatch(flush_name_batch(s.batch, kGameSf6));
  if (s.not_both < UINT32_MAX) ++s.not_both;
  // One unreadable side counts as a miss as well. A pair is forgotten at the sixth miss in a row,
  // so a brief misreading does not fire it again.
  if (s.not_both >= kSf6NotBothLimit) s.last_pair.reset();

  if (s.you_deadline) {
    if (now >= *s.you_deadline) {
      s.you_deadline.reset();
    } else if (auto scores = env.readers.you(frame)) {
      const bool left = scores->left >= scores->pass;
      const bool right = scores->right >= scores->pass;
      // Exactly one side must pass. With both or neither the answer is unclear, and the next cycle
      // tries again until the deadline.
      if (left != right) {
        (void)env.sink.emit("sf6", "sf6-you", text_payload(left ? "L" : "R"));
        s.you_deadline.reset();
      }
    }
  }

  if (!s.result_deadline) {
    s.result_seen = false;
  } else if (now >= *s.result_deadline) {
    s.result_seen = false;
    s.result_deadline.reset();
  } else {
    const Sf6ResultDetect r = env.readers.result(frame);
    if (r.hit) {
      s.result_misses = 0;
      // A heading stays visible over several cycles; the flag makes it one event, and the deadline
      // is renewed only with that event.
      if (!s.result_seen) {
        (void)env.sink.emit("sf6", "sf6-result", float_payload(r.score));
        s.result_deadline = now + kSf6ResultWindowMs;
        s.result_seen = true;
      }
    } else {
      if (s.result_misses < UINT32_MAX) ++s.result_misses;
      // Four misses in a row count as the heading having gone; the next hit is then a new result.
      // Fewer are taken as flicker, since a hit resets the count.
      if (s.result_misses >= kSf6ResultMissLimit) s.result_seen = false;
    }
  }
  return kSf6PresentPauseMs;
}

}  // namespace toravel
