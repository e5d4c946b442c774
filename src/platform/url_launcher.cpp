/*
 * Checks an address's scheme; rfind from position 0 matches only a prefix.
 */
#include "platform/url_launcher.h"

namespace toravel {

bool is_http_url(const std::string& url) {
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

}  // namespace toravel
