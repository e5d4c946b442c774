// Stand-in body of the command dispatcher until the command table lands: every name is unknown.
#include "lib/dispatch_standin.h"

namespace toravel {

void dispatch_command(App&, const Invocation& call, InvokeReply reply) {
  reply.reject("Command " + call.command + " not found");
}

}  // namespace toravel
