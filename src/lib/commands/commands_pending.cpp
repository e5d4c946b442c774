/*
 * Turns down a command by rejecting its reply with one fixed sentence that carries the command's
 * name.
 */
#include "lib/commands/commands_pending.h"

#include <fmt/format.h>

namespace toravel {

std::string not_yet_available_text(std::string_view command) {
  return fmt::format("この機能はまだ使えません（{}）", command);
}

void reject_not_yet_available(const InvokeReply& reply, std::string_view command) {
  reply.reject(not_yet_available_text(command));
}

}  // namespace toravel
