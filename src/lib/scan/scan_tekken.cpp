/*
 * Runs one pass of the TEKKEN 8 scan per call and returns the pause before the next. A pass looks
 * for the window, announces changes of presence and, when active, captures a frame, confirms round
 * marks, fires new name pairs, follows near misses and feeds the name batch. Cycle holds what one
 * pass learns; TekkenScanState holds what later passes need, such as the last pair and the run
 * counters. The order of steps matters: fire_pair updates last_pair and no_pair before
 * track_misses and feed_name_batch consult them. Active or not, a pass ends in finish_cycle, which
 * records one tick.
 */
#include "lib/scan/scan_tekken.h"

#include "tmpl_match/strip_diag.h"

namespace toravel {

namespace {

// Stops at UINT32_MAX instead of wrapping to 0, so a very long run cannot reach an equality test
// such as same_marks == 2 a second time.
std::uint32_t saturating_inc(std::uint32_t v) { return v == UINT32_MAX ? v : v + 1; }

// The defaults include best_score -1, so a first score of 0 already counts as better.
void reset_miss(MissEpisode& m) { m = MissEpisode{}; }

// Milliseconds on the monotonic clock since `since`.
std::int64_t elapsed(Clock& c, std::int64_t since) { return c.steady_ms() - since; }

// Wall time is used for stamps in records and reports, with times before 1970 clamped to 0.
// Durations use the monotonic clock, which a change of system time does not disturb.
std::int64_t wall_ms(Clock& c) {
  const std::int64_t t = c.unix_ms();
  return t < 0 ? 0 : t;
}

}  // namespace

TekkenReaders process_tekken_readers() {
  TekkenReaders r;
  r.round_marks = [](const RgbaFrame& f) { return round_marks_read(f); };
  r.fighter_names = [](const RgbaFrame& f) { return read_fighter_names(f); };
  r.describe = [](const RgbaFrame& f, std::string_view mode, bool primary) {
    return describe_name_strips(f, mode, primary);
  };
  // Both readers work on the same captured frame, so a partial capture must cover the rows of
  // both.
  r.rows = [](std::uint32_t w, std::uint32_t h) {
    std::vector<RowSpan> rows = round_marks_rows(w, h);
    // Without name assets only the round-mark rows are listed.
    if (const NameAssets* a = name_assets()) {
      const std::vector<RowSpan> names = fighter_names_rows(h, *a);
      rows.insert(rows.end(), names.begin(), names.end());
    }
    return rows;
  };
  return r;
}

// The W/L letters come first and cannot contain '|', so track_round_marks can cut them off at the
// first bar. A win, a loss and a win, ranked and not capped, give "WLW|true|false".
std::string round_marks_key(const RoundMarksRead& r) {
  return marks_to_wl(r.games) + "|" + (r.ranked ? "true" : "false") + "|" + (r.capped ? "true" : "false");
}

namespace {

// What one cycle knows as it goes, passed from step to step.
struct Cycle {
  std::int64_t start = 0;
  // Milliseconds. gap runs from the previous cycle's start to this one's; the others time the
  // window search, the capture, the name read and the description of a near miss. A step that did
  // not run leaves 0.
  std::int64_t gap = 0, find = 0, cap = 0, mat = 0, mis = 0;
  std::optional<CaptureTarget> target;
  bool found = false;
  bool autoscan = false;
  bool active = false;
  // The reason for dumping the tick ring. A later step overwrites an earlier one, so a cycle dumps
  // under one label at most.
  std::optional<std::string> label;
  ScanFragment fragment;
};

// 1-2. Timing and the window search.
void find_target(TekkenScanEnv& env, TekkenScanState& s, Cycle& c) {
  Clock& clock = env.clock;
  c.start = clock.steady_ms();
  // Must be computed before previous_start is overwritten; the first cycle has no predecessor and
  // reports 0.
  c.gap = s.previous_start ? c.start - *s.previous_start : 0;
  s.previous_start = c.start;
  const std::optional<std::string> title = env.state.scan_window_title.get();
  // A failed enumeration leaves the target empty, so the cycle goes on as if the window were gone.
  // A chosen title that matches nothing does not fall back to the automatic match.
  if (auto list = env.capture.list_windows(); list.ok()) {
    if (title) {
      if (auto w = find_window_by_title(env.capture, list.value(), *title))
        c.target = CaptureTarget{CaptureTargetKind::ChosenWindow, *w};
    } else if (auto w = match_tekken_window(env.capture, list.value())) {
      c.target = CaptureTarget{CaptureTargetKind::TekkenWindow, *w};
    }
  }
  c.found = c.target.has_value();
  c.find = elapsed(clock, c.start);
}

// 3-6. Playtime, presence and the active state.
void update_presence(TekkenScanEnv& env, TekkenScanState& s, Cycle& c) {
  ScannerState& st = env.state;
  // Runs on each cycle, whether or not scanning is on, because it depends on presence alone.
  if (env.playtime_tick) env.playtime_tick(c.found);
  // exchange stores the new presence and returns the old one, so the event goes out on a change
  // only and not on each cycle.
  if (st.present_tekken.exchange(c.found) != c.found) {
    if (!c.found) c.label = "lost";
    (void)env.sink.emit("main", "scan-status", bool_payload(c.found));
    if (c.found && env.auto_switch) env.auto_switch();
  }
  c.autoscan = st.auto_scan_tekken.load();
  c.active = c.found && c.autoscan;
  // On the first cycle the earlier state is unknown: the dead counter is cleared but no label is
  // set. If the window vanishes during active scanning, "scan-off" replaces the "lost" set above.
  if (!s.previous_active || *s.previous_active != c.active) {
    s.dead = 0;
    if (s.previous_active) c.label = c.active ? "scan-on" : "scan-off";
  }
  s.previous_active = c.active;
}

// 8. Scanning is off or the window is gone.
void stand_down(TekkenScanEnv& env, TekkenScanState& s) {
  // Runs on each inactive cycle. Clearing last_pair lets the same two names fire again once
  // scanning resumes. The round-mark state is kept, so marks already sent are not sent again on
  // resuming.
  env.names.dispatch(flush_name_batch(s.batch, kGameTekken));
  s.last_pair.reset();
  reset_miss(s.miss);
  s.no_pair = 0;
}

// 9. Capture and the dead-capture counter; returns whether the frame is good.
bool count_capture(TekkenScanEnv& env, TekkenScanState& s, const Cycle& c, const Result<CapturedFrame>& shot) {
  // Dead captures are counted for the automatically matched window only. Returning false for a
  // chosen window also makes count_fallback clear its counter.
  if (c.target->kind != CaptureTargetKind::TekkenWindow) {
    s.dead = 0;
    return false;
  }
  // A black frame is a successful capture but not a good one: it counts as dead here, yet the
  // cycle still goes on to read it.
  const bool good = shot.ok() && !shot->black;
  if (good) {
    s.dead = 0;
    return true;
  }
  s.dead = saturating_inc(s.dead);
  // Only an unbroken run counts, since one good frame clears it. At 500 ms between active cycles,
  // 120 failures take at least about a minute. The flag then holds back further reports for as
  // long as this state lives.
  if (s.dead == kDeadCaptureLimit && !s.dead_reported) {
    ScannerState& st = env.state;
    const std::string text =
        shot.ok() ? capture_dead_text(wall_ms(env.clock), "blank", shot->mode, last_capture_note(st))
                  : capture_dead_text(wall_ms(env.clock), "err", "none", sanitize_trace_text(shot.error(), 200));
    (void)env.sink.emit("main", "capture-dead", text_payload(text));
    s.dead_reported = true;
  }
  return false;
}

// 10. The fallback counter.
void count_fallback(TekkenScanEnv& env, TekkenScanState& s, bool good, const std::string& mode) {
  // rfind with position 0 is a prefix test. A forced fallback is expected and so is not counted,
  // and any cycle that fails the test breaks the run.
  if (!(good && mode.rfind("monitor-fallback", 0) == 0 && !env.force_fallback)) {
    s.fallback = 0;
    return;
  }
  s.fallback = saturating_inc(s.fallback);
  if (s.fallback == kFallbackReportCount && !s.fallback_reported) {
    ScannerState& st = env.state;
    const MonitorSize mon = st.last_fallback_monitor_size.get();
    // Takes what follows the last colon: "monitor-fallback:x" gives "x". With no colon, npos + 1
    // wraps to 0 and the whole mode is used.
    const std::string why = mode.substr(mode.rfind(':') + 1);
    (void)env.sink.emit("main", "capture-fallback",
                        text_payload(capture_fallback_text(wall_ms(env.clock), why, last_capture_note(st),
                                                           mon.width, mon.height)));
    s.fallback_reported = true;
  }
}

// The frame as read, completed to a whole frame on first demand.
class CycleFrame {
 public:
  // Holds references only, so the environment, the target and the shot must outlive this object.
  CycleFrame(CaptureEnv& cenv, const CaptureTarget& target, CapturedFrame& shot)
      : cenv_(cenv), target_(target), shot_(shot) {}
  // May hold only the rows the readers asked for; code that needs the full picture must call
  // whole().
  const RgbaFrame& read() const { return shot_.frame; }
  // Completes the shot in place, so a reference taken earlier from read() then refers to the
  // completed frame as well.
  const RgbaFrame& whole() {
    complete_frame(cenv_, target_, shot_);
    return shot_.frame;
  }
  const std::string& mode() const { return shot_.mode; }

 private:
  CaptureEnv& cenv_;
  const CaptureTarget& target_;
  CapturedFrame& shot_;
};

// 11. Round marks: a reading seen twice in a row is adopted and emitted once.
void track_round_marks(TekkenScanEnv& env, TekkenScanState& s, CycleFrame& frame) {
  const std::optional<RoundMarksRead> marks = env.readers.round_marks(frame.read());
  const std::string debug = marks ? marks->trace : std::string();
  const std::optional<std::string> key = marks ? std::optional<std::string>(round_marks_key(*marks)) : std::nullopt;
  auto trace = [&](bool adopted) {
    // The trace keeps a picture of the whole frame when its frame switch is on.
    const RgbaFrame& f = env.round_marks.frames_on() ? frame.whole() : frame.read();
    env.round_marks.trace(f, key, debug, adopted, wall_ms(env.clock));
  };
  auto adopt = [&] {
    trace(true);
    // An absent key gives absent games, which is how marks that were sent before get withdrawn.
    const std::optional<std::string> games =
        key ? std::optional<std::string>(key->substr(0, key->find('|'))) : std::nullopt;
    (void)env.sink.emit("main", "round-marks",
                        text_payload(round_marks_text(games, marks && marks->ranked, marks && marks->capped)));
    s.sent_marks = key;
  };
  if (key) {
    // same_marks counts equal results in a row. With A already sent, the readings B, A, A emit
    // nothing: B and the first A each restart the count at 1, and the second A reaches 2 but
    // equals sent_marks.
    if (s.pending_marks == key) {
      s.same_marks = saturating_inc(s.same_marks);
      if (s.same_marks == 2 && s.sent_marks != key) adopt();
    } else {
      s.pending_marks = key;
      s.same_marks = 1;
      trace(false);
    }
  } else if (s.pending_marks) {
    // The first empty reading after marks starts a run of its own at 1; one unreadable frame
    // therefore withdraws nothing.
    s.pending_marks.reset();
    s.same_marks = 1;
    trace(false);
  } else {
    s.same_marks = saturating_inc(s.same_marks);
    // The second empty reading in a row withdraws the marks, but only if some had been sent.
    if (s.same_marks == 2 && s.sent_marks) adopt();
  }
}

// 13. The firing rule; returns whether the pair fired. `pair` is the read pair when both sides are.
bool fire_pair(TekkenScanEnv& env, TekkenScanState& s, Cycle& c, CycleFrame& frame, const FighterNamesRead& reading,
               bool accept, std::optional<std::pair<std::string, std::string>>& pair) {
  if (!(reading.left && reading.right)) {
    s.no_pair = saturating_inc(s.no_pair);
    // The pair survives two cycles without a full reading. The third forgets it, after which the
    // same names can fire again.
    if (s.no_pair > 2) s.last_pair.reset();
    return false;
  }
  pair = std::make_pair(reading.left->name, reading.right->name);
  // A pair is only as sure as its weaker side.
  const float score = std::min(reading.left->score, reading.right->score);
  s.no_pair = 0;
  if (s.last_pair && *s.last_pair == *pair) return false;
  // While a pair is remembered, a different one must beat its score; a tie loses. After a pair at
  // 0.80, another at 0.75 is skipped and one at 0.85 goes through. This keeps a poorer misreading
  // of the same screen from firing again.
  if (s.last_pair && score <= s.last_pair_score) {
    c.label = "refire-skipped";
    return false;
  }
  // Remembered before the accept test, so a rejected pair announces "scan-skipped" once and not on
  // each cycle it stays on screen.
  s.last_pair = pair;
  s.last_pair_score = score;
  if (!accept) {
    (void)env.sink.emit("main", "scan-skipped", none_payload());
    return false;
  }
  // Without a description the previous fired report stays in place, and the events below still go
  // out.
  if (auto d = env.readers.describe(frame.whole(), frame.mode(), true))
    env.state.last_fired_report.set(scan_report_text("fired", wall_ms(env.clock), *d));
  const std::string lines = template_pair_text(fighter_hit_to_ocr_line(*reading.left, 0),
                                               fighter_hit_to_ocr_line(*reading.right, 1));
  (void)env.sink.emit("main", "ocr-result", text_payload(lines));
  (void)env.sink.emit("main", "scan-fired", tekken_fired_payload(*reading.left, *reading.right));
  return true;
}

// 14, one side read: keep the partial readings that can improve the episode's report.
void keep_partial(TekkenScanEnv& env, TekkenScanState& s, Cycle& c, CycleFrame& frame,
                  const FighterNamesRead& reading, bool throttled) {
  MissEpisode& m = s.miss;
  m.open = true;
  // Sticky for the whole episode. fire_pair has already run and drops last_pair on the third cycle
  // without a pair, so this is set by partial readings in the first two cycles after a remembered
  // pair.
  m.after_hit = m.after_hit || s.last_pair.has_value();
  // Such an episode will not be reported, so the cost of completing and describing the frame is
  // saved.
  if (m.after_hit || throttled) return;
  const FighterHit& present = reading.left ? *reading.left : *reading.right;
  const int missing = reading.left ? 1 : 0;
  const std::uint64_t ink = missing == 0 ? reading.leftInk : reading.rightInk;
  const bool better = present.score > m.best_score;
  // With the left side read, missing is 1 and slot 1 is compared. The test for an empty slot is
  // needed because ink 0 does not exceed the initial 0.
  const bool more_ink = ink > m.stored_ink[missing] || !m.alternate[missing];
  if (!better && !more_ink) return;
  const std::int64_t mis_start = env.clock.steady_ms();
  std::optional<std::string> d = env.readers.describe(frame.whole(), frame.mode(), false);
  c.mis = elapsed(env.clock, mis_start);
  // Leaves score and ink as they were, so the next partial reading can try again.
  if (!d) return;
  const MissRecord rec{*d, wall_ms(env.clock), missing, ink};
  if (better) {
    m.best = rec;
    m.best_score = present.score;
  }
  if (more_ink) {
    m.alternate[missing] = rec;
    m.stored_ink[missing] = ink;
  }
  m.last_side = missing;
}

// 14, neither side read after an open episode: report it, or say why not.
void decide_miss(TekkenScanEnv& env, TekkenScanState& s, Cycle& c, bool throttled) {
  MissEpisode& m = s.miss;
  // Each outcome sets a label, so the tick dump shows why an episode was or was not reported.
  if (throttled) {
    c.label = m.after_hit ? "miss-after-hit" : "miss-throttled";
  } else if (m.after_hit) {
    c.label = "miss-after-hit";
  } else if (!m.best) {
    c.label = "miss-nocandidate";
  } else {
    std::optional<MissRecord> alt;
    // The alternate comes from the side that was missing in the last reading kept.
    if (m.last_side) alt = m.alternate[*m.last_side];
    std::optional<std::string> report = build_miss_report(env.state, *m.best, alt, wall_ms(env.clock));
    if (!report) {
      c.label = "miss-nocandidate";
    } else if (env.sink.emit("main", "scan-miss", text_payload(*report)).ok()) {
      // Set only after a successful emit, so a failed one does not start the throttle period.
      s.miss_sent = env.clock.steady_ms();
      c.label = "miss";
    } else {
      c.label = "miss-nocandidate";
    }
  }
  reset_miss(s.miss);
}

// 14. The miss episode.
void track_misses(TekkenScanEnv& env, TekkenScanState& s, Cycle& c, CycleFrame& frame,
                  const FighterNamesRead& reading, bool online_only) {
  // A full pair ends the episode without a report, as does a lone side that is not online while
  // only online counts. no_pair also counts one-sided cycles: after two of them, the first empty
  // cycle makes it 3 and settles the episode.
  const bool both = reading.left && reading.right;
  const bool one = reading.left.has_value() != reading.right.has_value();
  const std::int64_t now_steady = env.clock.steady_ms();
  // Whole seconds are compared: 599,999 ms gives 599 and is still throttled, 600,000 ms is not.
  const bool throttled = s.miss_sent && (now_steady - *s.miss_sent) / 1000 < kMissReportThrottleS;
  if (both || (one && online_only && !(reading.left ? reading.left->online : reading.right->online)))
    reset_miss(s.miss);
  else if (one)
    keep_partial(env, s, c, frame, reading, throttled);
  else if (s.miss.open && s.no_pair >= 3)
    decide_miss(env, s, c, throttled);
}

// 16. The name batch of the fired pair.
void feed_name_batch(TekkenScanEnv& env, TekkenScanState& s, Cycle& c, CycleFrame& frame, bool fired,
                     const std::optional<std::pair<std::string, std::string>>& pair) {
  // fired implies that pair is set. A single cycle without the remembered pair flushes the batch,
  // although fire_pair itself remembers the names for longer.
  if (fired) {
    env.names.dispatch(
        start_name_batch(s.batch, frame.whole(), pair->first, pair->second, env.clock.steady_ms(), kGameTekken));
    c.label = "fired";
  } else if (pair && s.last_pair && *s.last_pair == *pair) {
    // A batch already handed over takes no more frames: this one need not be completed.
    if (batch_takes_frames(s.batch)) env.names.dispatch(add_frame_to_batch(s.batch, frame.whole(), kGameTekken));
  } else {
    env.names.dispatch(flush_name_batch(s.batch, kGameTekken));
  }
}

// 11-16 on a captured frame.
void read_frame(TekkenScanEnv& env, TekkenScanState& s, Cycle& c, CycleFrame& frame) {
  track_round_marks(env, s, frame);

  // 12. Name read.
  const std::int64_t mat_start = env.clock.steady_ms();
  const FighterNamesRead reading = env.readers.fighter_names(frame.read());
  c.mat = elapsed(env.clock, mat_start);
  const bool online_only = env.state.online_only.load();
  const bool accept = !online_only || reading.online;

  std::optional<std::pair<std::string, std::string>> pair;
  // Must come before track_misses and feed_name_batch, which rely on the no_pair and last_pair it
  // leaves behind.
  const bool fired = fire_pair(env, s, c, frame, reading, accept, pair);
  track_misses(env, s, c, frame, reading, online_only);

  // 15. Debug ring and scan fragment.
  if (reading.left || reading.right) {
    // One side is enough for an entry, so partial readings show up too.
    s.debug.push(debug_entry_text(wall_ms(env.clock), reading.trace, reading.online, accept, fired));
    write_debug_file(env.trace.folder, s.debug.items());
  }
  c.fragment = ScanFragment{ScanFragmentKind::Read, reading.trace, reading.online, accept, fired};
  feed_name_batch(env, s, c, frame, fired, pair);
}

// 17-18. The tick record and its dumps; returns the pause before the next cycle.
std::int64_t finish_cycle(TekkenScanEnv& env, TekkenScanState& s, const Cycle& c) {
  Clock& clock = env.clock;
  TickFields f;
  f.t = wall_ms(clock);
  f.gap = c.gap;
  f.find = c.find;
  f.cap = c.cap;
  f.mat = c.mat;
  f.mis = c.mis;
  f.tick = elapsed(clock, c.start);
  f.det = c.found;
  f.autoscan = c.autoscan;
  // Pushed before the dump below, so the dump includes the cycle that caused it.
  s.ticks.push(tick_record_text(f, c.fragment));
  if (c.label)
    env.trace.append(tick_dump_line(wall_ms(clock), *c.label, s.ticks.items()));
  else if (c.active && c.gap > kGapDumpMs)
    env.trace.append(tick_dump_line(wall_ms(clock), "gap", s.ticks.items()));
  // The idle pause of 3000 ms exceeds the 1200 ms gap limit by itself, which is why gaps are
  // dumped for active cycles only.
  return c.active ? kActivePauseMs : kTekkenIdlePauseMs;
}

}  // namespace

std::int64_t tekken_scan_cycle(TekkenScanEnv& env, TekkenScanState& s) {
  Cycle c;
  find_target(env, s, c);
  update_presence(env, s, c);
  if (!c.active) {
    stand_down(env, s);
    return finish_cycle(env, s, c);
  }

  const std::int64_t cap_start = env.clock.steady_ms();
  CaptureEnv cenv{env.capture, env.state, env.trace, env.force_fallback};
  // The old buffer is moved out here, and only a cycle that reads a frame puts one back at the
  // end.
  Result<CapturedFrame> shot = env.readers.rows && env.partial_capture
                                   ? capture_scan_target(cenv, *c.target, env.readers.rows, std::move(s.reuse))
                                   : capture_scan_target(cenv, *c.target);
  c.cap = elapsed(env.clock, cap_start);
  // Has to precede the failure return, because failed captures count as dead too.
  const bool good = count_capture(env, s, c, shot);
  // A failed capture flushes the batch but leaves the last pair, the miss episode and the round
  // marks untouched.
  if (!shot.ok()) {
    c.fragment.kind = ScanFragmentKind::CaptureFailed;
    env.names.dispatch(flush_name_batch(s.batch, kGameTekken));
    return finish_cycle(env, s, c);
  }
  count_fallback(env, s, good, shot->mode);
  CycleFrame frame(cenv, *c.target, shot.value());
  read_frame(env, s, c, frame);
  // Only after read_frame, since the CycleFrame refers to this very buffer.
  s.reuse = std::move(shot->frame);
  return finish_cycle(env, s, c);
}

}  // namespace toravel
