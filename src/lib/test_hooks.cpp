/*
 * Keeps one process-wide hook table, built with null pointers on first use.
 */
#include "lib/test_hooks.h"

namespace toravel {

TestHooks& test_hooks() {
  static TestHooks hooks;
  return hooks;
}

}  // namespace toravel
