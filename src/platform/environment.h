#pragma once
// Process arguments and environment variables (developer switches), behind an interface so
// tests can set them without touching the real environment.
#include <optional>
#include <string>
#include <vector>

namespace toravel {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(const std::string& name) const = 0;
  bool has(const std::string& name) const { return get(name).has_value(); }
  // Every process argument, the program path first.
  virtual std::vector<std::string> args() const = 0;
  virtual std::string working_dir() const = 0;
};

}  // namespace toravel
