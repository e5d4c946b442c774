#include "lib/page_bridge.h"

#include "lib/app_config.h"
#include "lib/commands.h"
#include "lib/update_commands.h"
#include "platform/bridge.h"

namespace toravel {

namespace {

int int_arg(const Json& args, const char* key, int fallback) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return fallback;
  return it->get<int>();
}

bool flag_arg(const Json& args, const char* key, bool fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

void run_framework_command(App& app, const std::string& label, const CheckedCall& call,
                           const InvokeReply& reply) {
  Window* self = app.platform().windows.find(label);
  const std::string& cmd = call.cmd;
  auto done = [&](const Status& s) {
    if (s) reply.resolve(nullptr);
    else reply.reject(s.error());
  };
  if (cmd == "plugin:app|version") return reply.resolve(App::version());
  if (cmd == "plugin:app|name") return reply.resolve("TORAVEL");
  if (cmd == "plugin:app|identifier") return reply.resolve(kAppIdentifier);
  if (cmd == "plugin:updater|check") return updater_check(app, call.args, reply);
  if (cmd == "plugin:updater|download_and_install")
    return updater_download_and_install(app, label, call.args, reply);
  if (cmd == "plugin:process|restart") updater_restart(app);
  if (cmd == "plugin:process|exit") app.platform().process.exit(int_arg(call.args, "code", 0));
  if (!self) return reply.reject("window not found");
  if (cmd == "plugin:window|is_visible") return reply.resolve(self->is_visible().value_or(false));
  if (cmd == "plugin:window|is_maximized")
    return reply.resolve(self->is_maximized().value_or(false));
  if (cmd == "plugin:window|is_minimized")
    return reply.resolve(self->is_minimized().value_or(false));
  if (cmd == "plugin:window|center") return done(self->center());
  if (cmd == "plugin:window|set_decorations")
    return done(self->set_decorated(flag_arg(call.args, "value", true)));
  if (cmd == "plugin:window|set_fullscreen")
    return done(self->set_fullscreen(flag_arg(call.args, "value", false)));
  if (cmd == "plugin:window|set_size") {
    int w = int_arg(call.args, "width", 0), h = int_arg(call.args, "height", 0);
    if (w <= 0 || h <= 0) return reply.reject("invalid size");
    return done(self->set_size({w, h}));
  }
  reply.reject("Command " + cmd + " not found");
}

}  // namespace

void handle_page_message(App& app, const PageMessage& message, InvokeReply reply) {
  std::string name;
  auto call = check_page_message(message.window_label, message.page_origin,
                                 message.from_top_frame, message.body_json, app.bridge_token(),
                                 name);
  if (!call) return reply.reject(acl_refusal(name));
  if (is_framework_command(call->cmd)) {
    if (!framework_command_allowed(call->cmd, message.window_label, message.page_origin))
      return reply.reject(acl_refusal(call->cmd));
    return run_framework_command(app, message.window_label, *call, reply);
  }
  dispatch_command(app, Invocation{call->cmd, call->args, message.window_label}, reply);
}

}  // namespace toravel
