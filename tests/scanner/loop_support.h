/*
 * Lets a test run scan code in simulated time and then inspect what it emitted and handed on. The
 * clock never blocks: a sleep just adds to its counter. The sink and dispatcher append to lists,
 * and the sink's mutex lets scan threads emit while a test reads through its methods.
 */
#pragma once
// Rigs for the scan-loop tests: a manual clock, a recording event sink and name dispatcher.
#include <mutex>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "lib/scan/name_jobs.h"
#include "lib/scan/scan_events.h"
#include "platform/clock.h"

namespace toravel::testing_support {

class ManualClock final : public Clock {
 public:
  // Wall time is derived from steady time, so sleeping 1000 ms moves both by 1000.
  std::int64_t unix_ms() const override { return base + steady; }
  std::int64_t steady_ms() const override { return steady; }
  void sleep_ms(std::int64_t ms) override { steady += ms; }
  std::int64_t steady = 0;
  std::int64_t base = 1'700'000'000'000;
};

struct Event {
  std::string label, name, payload;
};

class RecordingSink final : public ScanEventSink {
 public:
  // The event is recorded before it can be refused, so one matching fail_name still shows up in
  // the list.
  Status emit(const std::string& label, const std::string& name, const std::string& payload) override {
    std::lock_guard<std::mutex> lock(mu);
    events.push_back({label, name, payload});
    if (name == fail_name) return err("refused");
    return {};
  }
  std::vector<Event> take() {
    std::lock_guard<std::mutex> lock(mu);
    auto out = std::move(events);
    events.clear();
    return out;
  }
  std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::string> out;
    for (auto& e : events) out.push_back(e.name);
    return out;
  }
  std::mutex mu;
  std::vector<Event> events;
  std::string fail_name;
};

class RecordingDispatcher final : public NameReadDispatcher {
 public:
  void dispatch(std::optional<NameReadJob> job) override {
    // Counts empty dispatches too, so calls can exceed the number of jobs.
    ++calls;
    if (job) jobs.push_back(std::move(*job));
  }
  int calls = 0;
  std::vector<NameReadJob> jobs;
};

// The JSON inside a JSON-text payload.
inline Json inner(const std::string& payload) { return Json::parse(Json::parse(payload).get<std::string>()); }

}  // namespace toravel::testing_support
