#include "lib/scan/scan_tekken.h"

#include "tmpl_match/strip_diag.h"

namespace toravel {

namespace {

std::uint32_t saturating_inc(std::uint32_t v) { return v == UINT32_MAX ? v : v + 1; }

void reset_miss(MissEpisode& m) { m = MissEpisode{}; }

// Milliseconds on the monotonic clock since `since`.
std::int64_t elapsed(Clock& c, std::int64_t since) { return c.steady_ms() - since; }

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
  return r;
}

std::string round_marks_key(const RoundMarksRead& r) {
  return marks_to_wl(r.games) + "|" + (r.ranked ? "true" : "false") + "|" + (r.capped ? "true" : "false");
}

std::int64_t tekken_scan_cycle(TekkenScanEnv& env, TekkenScanState& s) {
  Clock& clock = env.clock;
  ScannerState& st = env.state;

  // 1. Timing.
  const std::int64_t start = clock.steady_ms();
  const std::int64_t gap = s.previous_start ? start - *s.previous_start : 0;
  s.previous_start = start;

  // 2. Window search.
  const std::optional<std::string> title = st.scan_window_title.get();
  std::optional<CaptureTarget> target;
  if (auto list = env.capture.list_windows(); list.ok()) {
    if (title) {
      if (auto w = find_window_by_title(env.capture, list.value(), *title))
        target = CaptureTarget{CaptureTargetKind::ChosenWindow, *w};
    } else if (auto w = match_tekken_window(env.capture, list.value())) {
      target = CaptureTarget{CaptureTargetKind::TekkenWindow, *w};
    }
  }
  const bool found = target.has_value();
  const std::int64_t find = elapsed(clock, start);

  // 3. Playtime, every cycle.
  if (env.playtime_tick) env.playtime_tick(found);

  // 4. Presence.
  std::optional<std::string> label;
  if (st.present_tekken.exchange(found) != found) {
    if (!found) label = "lost";
    (void)env.sink.emit("main", "scan-status", bool_payload(found));
    if (found && env.auto_switch) env.auto_switch();
  }

  // 5-6. Active state.
  const bool autoscan = st.auto_scan_tekken.load();
  const bool active = found && autoscan;
  if (!s.previous_active || *s.previous_active != active) {
    s.dead = 0;
    if (s.previous_active) label = active ? "scan-on" : "scan-off";
  }
  s.previous_active = active;

  // 7.
  ScanFragment fragment;
  std::int64_t cap = 0, mat = 0, mis = 0;

  auto finish = [&]() -> std::int64_t {
    // 17. Tick record and dumps.
    TickFields f;
    f.t = wall_ms(clock);
    f.gap = gap;
    f.find = find;
    f.cap = cap;
    f.mat = mat;
    f.mis = mis;
    f.tick = elapsed(clock, start);
    f.det = found;
    f.autoscan = autoscan;
    s.ticks.push(tick_record_text(f, fragment));
    if (label)
      env.trace.append(tick_dump_line(wall_ms(clock), *label, s.ticks.items()));
    else if (active && gap > kGapDumpMs)
      env.trace.append(tick_dump_line(wall_ms(clock), "gap", s.ticks.items()));
    // 18.
    return active ? kActivePauseMs : kTekkenIdlePauseMs;
  };

  // 8. Not active.
  if (!active) {
    env.names.dispatch(flush_name_batch(s.batch, kGameTekken));
    s.last_pair.reset();
    reset_miss(s.miss);
    s.no_pair = 0;
    return finish();
  }

  // 9. Capture.
  const std::int64_t cap_start = clock.steady_ms();
  CaptureEnv cenv{env.capture, st, env.trace, env.force_fallback};
  Result<CapturedFrame> shot = capture_scan_target(cenv, *target);
  cap = elapsed(clock, cap_start);
  const bool tekken_target = target->kind == CaptureTargetKind::TekkenWindow;
  bool good = false;
  if (tekken_target) {
    good = shot.ok() && !is_black_frame(shot->frame);
    if (good) {
      s.dead = 0;
    } else {
      s.dead = saturating_inc(s.dead);
      if (s.dead == kDeadCaptureLimit && !s.dead_reported) {
        const std::string text =
            shot.ok() ? capture_dead_text(wall_ms(clock), "blank", shot->mode, last_capture_note(st))
                      : capture_dead_text(wall_ms(clock), "err", "none", sanitize_trace_text(shot.error(), 200));
        (void)env.sink.emit("main", "capture-dead", text_payload(text));
        s.dead_reported = true;
      }
    }
  } else {
    s.dead = 0;
  }
  if (!shot.ok()) {
    fragment.kind = ScanFragmentKind::CaptureFailed;
    env.names.dispatch(flush_name_batch(s.batch, kGameTekken));
    return finish();
  }
  const RgbaFrame& frame = shot->frame;
  const std::string& mode = shot->mode;

  // 10. Fallback counter.
  if (good && mode.rfind("monitor-fallback", 0) == 0 && !env.force_fallback) {
    s.fallback = saturating_inc(s.fallback);
    if (s.fallback == kFallbackReportCount && !s.fallback_reported) {
      const MonitorSize mon = st.last_fallback_monitor_size.get();
      const std::string why = mode.substr(mode.rfind(':') + 1);
      (void)env.sink.emit("main", "capture-fallback",
                          text_payload(capture_fallback_text(wall_ms(clock), why, last_capture_note(st),
                                                             mon.width, mon.height)));
      s.fallback_reported = true;
    }
  } else {
    s.fallback = 0;
  }

  // 11. Round marks.
  {
    const std::optional<RoundMarksRead> marks = env.readers.round_marks(frame);
    const std::string debug = marks ? marks->trace : std::string();
    const std::optional<std::string> key = marks ? std::optional<std::string>(round_marks_key(*marks)) : std::nullopt;
    auto adopt = [&] {
      env.round_marks.trace(frame, key, debug, true, wall_ms(clock));
      const std::optional<std::string> games =
          key ? std::optional<std::string>(key->substr(0, key->find('|'))) : std::nullopt;
      (void)env.sink.emit("main", "round-marks",
                          text_payload(round_marks_text(games, marks && marks->ranked, marks && marks->capped)));
      s.sent_marks = key;
    };
    if (key) {
      if (s.pending_marks == key) {
        s.same_marks = saturating_inc(s.same_marks);
        if (s.same_marks == 2 && s.sent_marks != key) adopt();
      } else {
        s.pending_marks = key;
        s.same_marks = 1;
        env.round_marks.trace(frame, key, debug, false, wall_ms(clock));
      }
    } else if (s.pending_marks) {
      s.pending_marks.reset();
      s.same_marks = 1;
      env.round_marks.trace(frame, std::nullopt, debug, false, wall_ms(clock));
    } else {
      s.same_marks = saturating_inc(s.same_marks);
      if (s.same_marks == 2 && s.sent_marks) adopt();
    }
  }

  // 12. Name read.
  const std::int64_t mat_start = clock.steady_ms();
  const FighterNamesRead reading = env.readers.fighter_names(frame);
  mat = elapsed(clock, mat_start);
  const bool online_only = st.online_only.load();
  const bool accept = !online_only || reading.online;
  bool fired = false;
  const bool both = reading.left && reading.right;
  std::optional<std::pair<std::string, std::string>> pair;

  // 13. Firing rule.
  if (both) {
    pair = std::make_pair(reading.left->name, reading.right->name);
    const float score = std::min(reading.left->score, reading.right->score);
    if (s.last_pair && *s.last_pair == *pair) {
      s.no_pair = 0;
    } else if (s.last_pair && score <= s.last_pair_score) {
      label = "refire-skipped";
      s.no_pair = 0;
    } else {
      s.last_pair = pair;
      s.last_pair_score = score;
      s.no_pair = 0;
      if (accept) {
        fired = true;
        if (auto d = env.readers.describe(frame, mode, true))
          st.last_fired_report.set(scan_report_text("fired", wall_ms(clock), *d));
        const std::string lines = template_pair_text(fighter_hit_to_ocr_line(*reading.left, 0),
                                                     fighter_hit_to_ocr_line(*reading.right, 1));
        (void)env.sink.emit("main", "ocr-result", text_payload(lines));
        (void)env.sink.emit("main", "scan-fired", tekken_fired_payload(*reading.left, *reading.right));
      } else {
        (void)env.sink.emit("main", "scan-skipped", none_payload());
      }
    }
  } else {
    s.no_pair = saturating_inc(s.no_pair);
    if (s.no_pair > 2) s.last_pair.reset();
  }

  // 14. Miss episode.
  const bool one = (reading.left.has_value() != reading.right.has_value());
  const std::int64_t now_steady = clock.steady_ms();
  const bool throttled = s.miss_sent && (now_steady - *s.miss_sent) / 1000 < kMissReportThrottleS;
  if (both || (one && online_only && !(reading.left ? reading.left->online : reading.right->online))) {
    reset_miss(s.miss);
  } else if (one) {
    MissEpisode& m = s.miss;
    m.open = true;
    m.after_hit = m.after_hit || s.last_pair.has_value();
    if (!m.after_hit && !throttled) {
      const FighterHit& present = reading.left ? *reading.left : *reading.right;
      const int missing = reading.left ? 1 : 0;
      const std::uint64_t ink = missing == 0 ? reading.leftInk : reading.rightInk;
      const bool better = present.score > m.best_score;
      const bool more_ink = ink > m.stored_ink[missing] || !m.alternate[missing];
      if (better || more_ink) {
        const std::int64_t mis_start = clock.steady_ms();
        std::optional<std::string> d = env.readers.describe(frame, mode, false);
        mis = elapsed(clock, mis_start);
        if (d) {
          const MissRecord rec{*d, wall_ms(clock), missing, ink};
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
      }
    }
  } else if (s.miss.open && s.no_pair >= 3) {
    MissEpisode& m = s.miss;
    if (throttled) {
      label = m.after_hit ? "miss-after-hit" : "miss-throttled";
    } else if (m.after_hit) {
      label = "miss-after-hit";
    } else if (!m.best) {
      label = "miss-nocandidate";
    } else {
      std::optional<MissRecord> alt;
      if (m.last_side) alt = m.alternate[*m.last_side];
      std::optional<std::string> report = build_miss_report(st, *m.best, alt, wall_ms(clock));
      if (!report) {
        label = "miss-nocandidate";
      } else if (env.sink.emit("main", "scan-miss", text_payload(*report)).ok()) {
        s.miss_sent = clock.steady_ms();
        label = "miss";
      } else {
        label = "miss-nocandidate";
      }
    }
    reset_miss(s.miss);
  }

  // 15. Debug ring and scan fragment.
  if (reading.left || reading.right) {
    s.debug.push(debug_entry_text(wall_ms(clock), reading.trace, reading.online, accept, fired));
    write_debug_file(env.trace.folder, s.debug.items());
  }
  fragment = ScanFragment{ScanFragmentKind::Read, reading.trace, reading.online, accept, fired};

  // 16. Name batch.
  if (fired) {
    env.names.dispatch(start_name_batch(s.batch, frame, pair->first, pair->second, clock.steady_ms(), kGameTekken));
    label = "fired";
  } else if (both && s.last_pair && *s.last_pair == *pair) {
    env.names.dispatch(add_frame_to_batch(s.batch, frame, kGameTekken));
  } else {
    env.names.dispatch(flush_name_batch(s.batch, kGameTekken));
  }
  return finish();
}

}  // namespace toravel
