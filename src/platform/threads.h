#pragma once
// Starting threads: the context thread (8 MiB stack), scan threads, probe and start-up threads.
#include <cstddef>
#include <functional>
#include <string>

#include "common/result.h"

namespace toravel {

class ThreadSpawner {
 public:
  virtual ~ThreadSpawner() = default;
  // Starts a detached thread; stack_bytes 0 = the default size. An error when it cannot start.
  virtual Status spawn_detached(std::string name, std::function<void()> body,
                                std::size_t stack_bytes = 0) = 0;
  // Runs `body` on a new thread with the given stack and waits for it to end.
  virtual Status run_joined(std::function<void()> body, std::size_t stack_bytes) = 0;
};

}  // namespace toravel
