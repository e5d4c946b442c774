#pragma once
// A process-wide value built on first use by whichever caller comes first; concurrent first
// callers wait for that one build. A failed build (nothing, or an exception) is final: the value
// stays absent and the builder never runs again.
#include <mutex>
#include <optional>

namespace toravel {

template <class T>
class BuildOnce {
 public:
  template <class Build>
  const T* get(Build&& build) noexcept {
    std::call_once(flag_, [&]() noexcept {
      try {
        value_ = build();
      } catch (...) {
        value_.reset();
      }
    });
    return value_ ? &*value_ : nullptr;
  }

 private:
  std::once_flag flag_;
  std::optional<T> value_;
};

}  // namespace toravel
