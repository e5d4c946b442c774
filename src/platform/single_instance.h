#pragma once
// One running instance per user, and named locks other builds can probe.
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace toravel {

enum class InstanceRole { Primary, HandedOver };

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  using SecondLaunch = std::function<void(std::vector<std::string> args, std::string cwd)>;
  // Primary: this process holds the instance lock for its life; `on_second` runs on the UI
  // thread for each later launch. HandedOver: another instance got our arguments; exit 0.
  virtual Result<InstanceRole> acquire(const std::string& app_id, SecondLaunch on_second) = 0;
};

class NamedLocks {
 public:
  virtual ~NamedLocks() = default;
  // True when some process of this user holds the lock `name` (e.g. "com.toravel.app-sim").
  virtual bool exists(const std::string& name) = 0;
};

}  // namespace toravel
