// Linked only into programs built with the test hooks (see lib/test_hooks.h).
#include "lib/test_hooks.h"

namespace {

// Static initialisation of this constant fills the shared table; the comma operator then yields
// true. Going through test_hooks() means the table exists whichever file initialises first. The
// lambdas are matched to the TestHooks fields by position, so both lists must keep the same order.
const bool registered = (toravel::test_hooks() = toravel::TestHooks{
                             [](const toravel::Environment& env) { return env.get("TORAVEL_PAGE_PROBE"); },
                             [](const toravel::Environment& env) { return env.get("TORAVEL_VIEWER_BASE"); },
                             [](const toravel::Environment& env) { return env.get("TORAVEL_SCAN_PAUSE_MS"); },
                             [](const toravel::Environment& env) { return env.get("TORAVEL_SCAN_CYCLES_FILE"); },
                             [](const toravel::Environment& env) { return env.get("TORAVEL_BBC_ORIGIN"); },
                             [](const toravel::Environment& env) { return env.get("TORAVEL_TEST_CERTIFICATE"); },
                         },
                         true);

}  // namespace
