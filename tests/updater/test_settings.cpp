// Linked only into the updater's test program: the update address, the public key and the CA of
// the loopback server come from the test's environment. The shipped program has no such hook.
#include <cstdlib>

#include "lib/update_commands.h"

namespace {

void from_environment(toravel::update::UpdaterSettings& s) {
  if (const char* v = std::getenv("TORAVEL_TEST_UPDATE_ENDPOINT")) s.endpoint = v;
  if (const char* v = std::getenv("TORAVEL_TEST_UPDATE_PUBKEY")) s.public_key = v;
  if (const char* v = std::getenv("TORAVEL_TEST_UPDATE_CA")) s.ca_bundle = v;
}

const bool registered = (toravel::updater_settings_hook() = from_environment, true);

}  // namespace
