/*
 * Takes each raw message a page sends, checks it and routes it to the code that answers it. A
 * message first has to pass the general check on window, origin, frame and token; framework
 * commands then face a second permission check and are handled here, while the rest go to the
 * application's dispatcher. Refusals at either check are answered through the same reply object as
 * results, so the page learns of them too.
 */
#include "lib/page_bridge.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "lib/app_config.h"
#include "lib/commands/commands.h"
#include "lib/update_commands.h"
#include "platform/bridge.h"

namespace toravel {

namespace {

// A number that fits an int, checked before the conversion (1e300 or NaN would make it
// undefined); a fraction is cut towards zero as before. None when absent, not a number or out
// of range.
std::optional<int> int_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  // Unsigned values go first because the integer test below is true for them as well, and reading
  // a huge one as signed could wrap: 18446744073709551615 would become -1 and pass the range
  // check.
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(u);
  }
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
  }
  // Cutting before the range check lets 2147483647.9 through as 2147483647.
  const double d = std::trunc(it->get<double>());
  // Written as a negated "inside the range" because every comparison with NaN is false, so NaN is
  // turned away here too.
  if (!(d >= static_cast<double>(std::numeric_limits<int>::min()) &&
        d <= static_cast<double>(std::numeric_limits<int>::max())))
    return std::nullopt;
  return static_cast<int>(d);
}

// Only a real JSON boolean counts; 1 or "true" gives the fallback, as does a missing key.
bool flag_arg(const Json& args, const char* key, bool fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

void run_framework_command(App& app, const std::string& label, const CheckedCall& call,
                           const InvokeReply& reply) {
  // May be null. That is tested only after the app, updater and process commands, which do not
  // need the window.
  std::shared_ptr<Window> self = app.platform().windows.find(label);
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
  // A missing or unusable code exits with 0; 2.7 exits with 2.
  if (cmd == "plugin:process|exit") app.platform().process.exit(int_arg(call.args, "code").value_or(0));
  if (!self) return reply.reject("window not found");
  // A failed state query is answered as false, not as an error, here and in the next two commands.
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
    const int w = int_arg(call.args, "width").value_or(0), h = int_arg(call.args, "height").value_or(0);
    // A missing or out-of-range side became 0 above, so it is rejected here together with zero and
    // negative sizes; 0.5 is cut to 0 and rejected too.
    if (w <= 0 || h <= 0) return reply.reject("invalid size");
    return done(self->set_size({w, h}));
  }
  // Reached by a framework command that passed the permission check but has no branch above.
  reply.reject("Command " + cmd + " not found");
}

}  // namespace

void handle_page_message(App& app, const PageMessage& message, const InvokeReply& reply) {
  // Filled by the check as an output, so that a refusal can name the command although no call came
  // back.
  std::string name;
  auto call = check_page_message(message.window_label, message.page_origin,
                                 message.from_top_frame, message.body_json, app.bridge_token(),
                                 name, app.dev_server_port());
  if (!call) return reply.reject(acl_refusal(name));
  if (is_framework_command(call->cmd)) {
    if (!framework_command_allowed(call->cmd, message.window_label, message.page_origin,
                                   app.dev_server_port()))
      return reply.reject(acl_refusal(call->cmd));
    return run_framework_command(app, message.window_label, *call, reply);
  }
  // The window label comes from the message's own field, not from the call's arguments.
  dispatch_command(app, Invocation{call->cmd, call->args, message.window_label}, reply);
}

}  // namespace toravel
