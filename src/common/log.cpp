/*
 * Builds the whole line first, then writes and flushes it under one mutex, so lines from several
 * threads do not mix.
 */
#include "common/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace toravel {

void log_line(std::string_view text) {
  static std::mutex mu;
  std::string line = "[toravel] ";
  line.append(text);
  line.push_back('\n');
  std::lock_guard<std::mutex> lock(mu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace toravel
