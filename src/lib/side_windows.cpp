#include "lib/side_windows.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>

#include "common/log.h"
#include "common/utf8_text.h"
#include "lib/test_hooks.h"

namespace toravel {
namespace {

// Where a new side window of logical width `w` goes: beside `main` when it exists, else on the
// primary monitor. An existing window keeps where the user put it.
std::optional<LogicalPoint> placement_for(App& app, double w) {
  WindowHost& windows = app.platform().windows;
  if (std::shared_ptr<Window> main = windows.find(kMainLabel))
    return placement_beside_main(main->outer_position(), main->outer_size(), main->scale_factor(), w);
  return placement_on_monitor(windows.primary_monitor(), w);
}

// `user_gesture` false: the web view's policy also sees the loads of a page's frames and its
// scripted redirects. In the move-list window those may name any site, so only the user's own
// clicks open the browser there; a clip window's toravel-open request is the viewer's own way to
// ask and names only a video or post address, so it opens whatever started it.
void open_outside(UrlLauncher& launcher, const SideNavigation& d, bool user_gesture) {
  if (d.open_outside && user_gesture) (void)launcher.open_url(*d.open_outside);
}

std::string clip_title(bool x, const SideWindowSettings& s) {
  const auto& hosts = x ? s.microblog_hosts : s.video_hosts;
  return std::string(x ? "X" : "YouTube") + " — " + (hosts.empty() ? "" : hosts.front());
}

std::string move_page_title(const SideWindowSettings& s) {
  return std::string("TekkenDocs — ") + (s.move_list_hosts.empty() ? "" : s.move_list_hosts.front());
}

// Unminimise and show (failures ignored), then focus (its failure is the reply).
Status bring_forward(Window& w) {
  (void)w.unminimize();
  (void)w.show();
  return w.focus();
}

}  // namespace

const std::string& clip_dark_script() {
  static const std::string script = R"JS((function () {
  try {
    window.__trvlEarlyDark = !!(window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches);
  } catch (e) {}
  function mark() {
    try {
      var root = document.documentElement;
      if (root) root.setAttribute('dark', '');
    } catch (e) {}
  }
  var watched = null;
  function watch() {
    try {
      var root = document.documentElement;
      if (!root || root === watched) return;
      watched = root;
      new MutationObserver(function () {
        if (!root.hasAttribute('dark')) mark();
      }).observe(root, { attributes: true, attributeFilter: ['dark'] });
    } catch (e) {}
  }
  mark();
  watch();
  document.addEventListener('DOMContentLoaded', function () {
    mark();
    watch();
  });
})();
)JS";
  return script;
}

Status open_clip_page(App& app, const std::string& url, const SideWindowSettings& s) {
  auto link = parse_web_url(url);
  if (!link) return err(link.error());
  // The viewer's origin can be moved only in builds with the test hooks: anywhere else a variable
  // would let any http page into the clip window.
  std::optional<std::string> moved;
  if (test_hooks().viewer_base) moved = test_hooks().viewer_base(app.platform().env);
  const std::string base = clip_viewer_base(moved, s);
  auto viewer = clip_viewer_address(*link, base, s);
  if (!viewer) return err(kNotClipText);
  auto viewer_url = parse_web_url(*viewer);
  if (!viewer_url) return err(viewer_url.error());

  const bool x = viewer->find("#x=") != std::string::npos;
  const char* target = x ? kClipXLabel : kClipYoutubeLabel;
  const char* other = x ? kClipYoutubeLabel : kClipXLabel;
  WindowHost& windows = app.platform().windows;
  if (std::shared_ptr<Window> o = windows.find(other)) (void)o->destroy();

  if (std::shared_ptr<Window> w = windows.find(target)) {
    (void)w->set_title(clip_title(x, s));
    if (auto nav = w->navigate(*viewer); !nav) return nav;
    return bring_forward(*w);
  }

  WindowSpec spec;
  spec.label = target;
  spec.url = *viewer;
  spec.title = clip_title(x, s);
  spec.inner_size = x ? Size{600, 860} : Size{720, 480};
  spec.min_inner_size = {360, 300};
  spec.visible = true;
  spec.dark_theme = true;
  spec.init_scripts = {clip_dark_script()};
  spec.background = kClipBackground;
  spec.reuse_web_view = true;
  spec.position = placement_for(app, spec.inner_size.w);
  UrlLauncher& launcher = app.platform().launcher;
  spec.on_navigation = [&launcher, base, s](Window&, const std::string& to, bool) {
    SideNavigation d = clip_navigation(to, base, s);
    open_outside(launcher, d, true);
    return d.allow;
  };
  spec.on_new_window = [base, s](Window& w, const std::string& to) {
    SideNavigation d = clip_new_window(to, base, s);
    if (d.load_here) (void)w.navigate(*d.load_here);
  };
  auto made = windows.create(spec);
  if (!made) return err(made.error());
  return {};
}

Status open_move_page(App& app, const std::string& url, const SideWindowSettings& s) {
  auto page = parse_web_url(url);
  if (!page) return err(page.error());
  if (!is_move_list_page(*page, s)) return err(kNotMovePageText);
  WindowHost& windows = app.platform().windows;
  if (std::shared_ptr<Window> w = windows.find(kTekkenDocsLabel)) {
    if (auto nav = w->navigate(url); !nav) return nav;
    return bring_forward(*w);
  }
  WindowSpec spec;
  spec.label = kTekkenDocsLabel;
  spec.url = url;
  spec.title = move_page_title(s);
  spec.inner_size = {390, 520};
  spec.min_inner_size = {390, 520};
  spec.visible = true;
  spec.reuse_web_view = true;
  spec.dark_theme = true;
  spec.position = placement_for(app, spec.inner_size.w);
  UrlLauncher& launcher = app.platform().launcher;
  spec.on_navigation = [&launcher, s](Window&, const std::string& to, bool user_gesture) {
    SideNavigation d = tekkendocs_navigation(to, s);
    open_outside(launcher, d, user_gesture);
    return d.allow;
  };
  WindowHost* host = &windows;
  spec.on_new_window = [&launcher, host, s](Window&, const std::string& to) {
    // New windows only come from the user's own clicks (the web view blocks the rest).
    SideNavigation d = tekkendocs_new_window(to, s);
    open_outside(launcher, d, true);
    if (d.load_here)
      if (std::shared_ptr<Window> w = host->find(kTekkenDocsLabel)) (void)w->navigate(*d.load_here);
  };
  auto made = windows.create(spec);
  if (!made) return err(made.error());
  return {};
}

// ---- the Buckler's Boot Camp link of the application

namespace {
std::mutex& links_mu() {
  static std::mutex mu;
  return mu;
}
std::map<App*, std::unique_ptr<bbc::BbcLink>>& links() {
  // Immortal: watchdog and close threads may outlive every caller.
  static auto* m = new std::map<App*, std::unique_ptr<bbc::BbcLink>>();
  return *m;
}

std::unique_ptr<bbc::BbcLink> make_link(App& app, bbc::BbcSettings settings) {
  auto local = app.local_app_data_dir();
  std::filesystem::path folder = local ? *local / bbc::kDataFolderName : std::filesystem::path();
  return std::make_unique<bbc::BbcLink>(
      app.platform(),
      [&app](const std::string& event, const std::string& text) {
        (void)app.emit_json(kSf6Label, event, Json(text));
      },
      folder, std::move(settings));
}

// The service's real addresses, or a loopback stand-in's in builds with the test hooks: anywhere
// else no variable can send the link's windows (and the user's sign-in) elsewhere.
bbc::BbcSettings link_settings(App& app) {
  if (!test_hooks().bbc_origin) return {};
  auto origin = test_hooks().bbc_origin(app.platform().env);
  if (!origin || origin->empty()) return {};
  if (auto moved = bbc::loopback_settings(*origin)) return *moved;
  log_line("bbc: not a loopback stand-in, the service's own addresses stay: " + *origin);
  return {};
}
}  // namespace

bbc::BbcLink& bbc_link_of(App& app) {
  std::lock_guard lk(links_mu());
  auto& slot = links()[&app];
  if (!slot) slot = make_link(app, link_settings(app));
  return *slot;
}

void forget_bbc_link(App& app) {
  std::lock_guard lk(links_mu());
  auto it = links().find(&app);
  if (it == links().end()) return;
  // Kept, not freed: a watchdog or close thread of it may still be running.
  static auto* kept = new std::vector<std::unique_ptr<bbc::BbcLink>>();
  kept->push_back(std::move(it->second));
  links().erase(it);
}

// ---- the placement probe

namespace {

std::optional<double> decimal(const std::string& field) {
  if (field.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(field.c_str(), &end);
  if (end != field.c_str() + field.size()) return std::nullopt;
  return v;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

std::string report_line(const std::shared_ptr<Window>& w, const char* name) {
  if (!w) return std::string("PROBE ") + name + ": 窓なし";
  const double scale = w->scale_factor().value_or(1.0);
  std::string size, pos, fragment;
  if (auto z = w->inner_size())
    size = std::to_string(std::lround(z->w / scale)) + "x" + std::to_string(std::lround(z->h / scale));
  if (auto p = w->outer_position())
    pos = "(" + std::to_string(std::lround(p->x / scale)) + "," + std::to_string(std::lround(p->y / scale)) + ")";
  if (auto u = w->current_url())
    if (auto hash = u->find('#'); hash != std::string::npos) fragment = u->substr(hash + 1);
  return std::string("PROBE ") + name + ": 大きさ=" + size + " 位置=" + pos + " 中身=#" + fragment;
}

}  // namespace

std::vector<ProbePlacement> parse_probe_placements(const std::string& text) {
  std::vector<ProbePlacement> out;
  for (const auto& entry : split(text, ';')) {
    auto f = split(entry, ',');
    if (f.size() < 5) continue;
    ProbePlacement p;
    p.clip_x = f[0] == "x";
    p.width = decimal(f[1]).value_or(100);
    p.height = decimal(f[2]).value_or(100);
    p.left = decimal(f[3]).value_or(700);
    p.top = decimal(f[4]).value_or(500);
    out.push_back(p);
  }
  return out;
}

void clip_probe_task(App& app, const std::string& first_link, std::ostream& out,
                     const SideWindowSettings& s) {
  Platform& p = app.platform();
  auto line = [&out](const std::string& text) { out << text << "\n" << std::flush; };
  auto open_or_exit = [&](const std::string& link) {
    auto opened = open_clip_page(app, link, s);
    if (!opened) {
      line("PROBE error=" + opened.error());
      p.process.exit(1);
    }
    p.clock.sleep_ms(4000);
  };
  open_or_exit(first_link);
  if (auto second = p.env.get("TORAVEL_CLIP_PROBE2")) open_or_exit(*second);

  line(report_line(p.windows.find(kClipYoutubeLabel), "YouTube"));
  line(report_line(p.windows.find(kClipXLabel), "Xの投稿"));

  auto place = p.env.get("TORAVEL_CLIP_PROBE_PLACE");
  if (place && is_valid_utf8(*place)) {
    for (const auto& e : parse_probe_placements(*place)) {
      std::shared_ptr<Window> w = p.windows.find(e.clip_x ? kClipXLabel : kClipYoutubeLabel);
      if (!w) continue;
      const double scale = w->scale_factor().value_or(1.0);
      (void)w->set_size(Size{static_cast<int>(std::lround(e.width * scale)),
                             static_cast<int>(std::lround(e.height * scale))});
      (void)w->set_position(Point{static_cast<int>(std::lround(e.left * scale)),
                                  static_cast<int>(std::lround(e.top * scale))});
    }
    p.clock.sleep_ms(1200);
    line("PROBE 置き直しました");
  }
  p.process.exit(0);
}

}  // namespace toravel
