#pragma once
// A fake application with both game windows, and a way to call a command and read its reply.
#include <optional>
#include <string>

#include "common/json_text.h"
#include "lib/app.h"
#include "lib/commands/commands.h"
#include "platform/fake/fake_platform.h"

namespace toravel::testing {

struct Reply {
  bool ok = false;
  std::string text;  // the JSON text of the value, or the rejection message
  Json value() const { return Json::parse(text); }
};

class CommandFixture {
 public:
  CommandFixture() : app(fake.platform) {
    for (const char* label : {"main", "sf6"}) {
      WindowSpec spec;
      spec.label = label;
      spec.url = std::string(label) == "sf6" ? "sf6://localhost/" : "toravel://localhost/";
      spec.page_bridge = true;
      (void)fake.windows.create(spec);
    }
  }
  ~CommandFixture() { reset_command_state(app); }

  // Calls the command; nullopt while the reply is still pending (a task).
  std::optional<Reply> call(const std::string& cmd, const Json& args = Json::object(),
                            const std::string& label = "main") {
    auto slot = std::make_shared<std::optional<Reply>>();
    auto count = std::make_shared<int>(0);
    InvokeReply reply([slot, count](bool ok, std::string text) {
      ++*count;
      *slot = Reply{ok, std::move(text)};
    });
    dispatch_command(app, Invocation{cmd, args, label}, reply);
    last_reply = slot;
    reply_count = count;
    return *slot;
  }
  // The rejection text of a call that must fail at once.
  std::string rejection(const std::string& cmd, const Json& args = Json::object(),
                        const std::string& label = "main") {
    auto r = call(cmd, args, label);
    if (!r) return "<pending>";
    if (r->ok) return "<resolved " + r->text + ">";
    return r->text;
  }

  // Events delivered to a window: (name, payload JSON text).
  std::vector<std::pair<std::string, std::string>> events(const std::string& label) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [fn, args] : fake.windows.fake(label)->page_calls)
      if (args.size() == 2) out.emplace_back(args[0].get<std::string>(), args[1].get<std::string>());
    return out;
  }

  fake::FakePlatform fake;
  App app;
  std::shared_ptr<std::optional<Reply>> last_reply;
  std::shared_ptr<int> reply_count;
};

}  // namespace toravel::testing
