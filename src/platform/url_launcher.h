#pragma once
// Opening addresses with the desktop's default handler: http/https only, by argv, never a shell.
#include <string>

#include "common/result.h"

namespace toravel {

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // Refuses anything but http:// and https:// addresses; an error text when the handler fails.
  virtual Status open_url(const std::string& url) = 0;
  // The system's page for programs started at log-on; an error where the desktop has none.
  virtual Status open_startup_settings() = 0;
};

// True for addresses the launcher may hand on: "http://" or "https://" in lower case, no trim.
bool is_http_url(const std::string& url);

}  // namespace toravel
