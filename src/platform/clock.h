#pragma once
// The one clock. Every sleep and deadline of the shell goes through it, so the fake backend can
// run 0.5 s / 8 s / 60 s timings instantly on a virtual clock.
#include <cstdint>

namespace toravel {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t unix_ms() const = 0;    // wall time, Unix milliseconds
  virtual std::int64_t steady_ms() const = 0;  // monotonic milliseconds, for intervals
  virtual void sleep_ms(std::int64_t ms) = 0;
};

}  // namespace toravel
