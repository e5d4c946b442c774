#pragma once
// The one threading rule: GTK, WebKit and every window, tray and hot-key call run on the UI
// thread. A platform method called from another thread posts itself there and waits, through
// invoke_and_wait below; no facility invents its own locking.
#include <functional>
#include <future>
#include <type_traits>

#include "common/result.h"

namespace toravel {

class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  virtual bool is_ui_thread() const = 0;
  // Queues `fn` on the UI thread; false when the loop is gone (the task is dropped).
  virtual bool post(std::function<void()> fn) = 0;

  // Runs `fn` on the UI thread and returns its result. Inline when already there, so a UI-thread
  // caller never waits on itself. When the loop is gone the result is an error (or a default value).
  template <class F>
  auto invoke_and_wait(F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (is_ui_thread()) return fn();
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto fut = task->get_future();
    if (!post([task] { (*task)(); })) {
      if constexpr (std::is_void_v<R>) return;
      else if constexpr (std::is_constructible_v<R, Error>) return R(err("UI loop is gone"));
      else return R{};
    }
    return fut.get();
  }
};

}  // namespace toravel
