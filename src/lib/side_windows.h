#pragma once
// The side windows: a move's page (`tekkendocs`), clips through the viewer page (`clip-youtube`,
// `clip-x`), and the Buckler's Boot Camp link's windows. None of them gets the command bridge.
#include <iosfwd>
#include <string>

#include "bbc/bbc_link.h"
#include "lib/app.h"
#include "lib/side_windows_rules.h"

namespace toravel {

// Opens or reuses the clip window of the link's kind (closing the other kind).
Status open_clip_page(App& app, const std::string& url, const SideWindowSettings& s = {});
// Opens or reuses `tekkendocs` on a move-list site page.
Status open_move_page(App& app, const std::string& url, const SideWindowSettings& s = {});

// The clip windows' script: the `dark` attribute on the root element, kept there, and
// window.__trvlEarlyDark.
const std::string& clip_dark_script();

// The application's one link, made on first use with the built-in settings. Its events go to
// the sf6 window.
bbc::BbcLink& bbc_link_of(App& app);
// Lets go of the application's link (tests that build many applications in one process); the
// link itself stays alive for threads that may still use it.
void forget_bbc_link(App& app);

// The placement probe of the clip windows: opens TORAVEL_CLIP_PROBE (and TORAVEL_CLIP_PROBE2),
// reports the windows, applies TORAVEL_CLIP_PROBE_PLACE, and ends the process.
void clip_probe_task(App& app, const std::string& first_link, std::ostream& out,
                     const SideWindowSettings& s = {});

// One TORAVEL_CLIP_PROBE_PLACE entry, fields already split.
struct ProbePlacement {
  bool clip_x = false;
  double width = 100, height = 100, left = 700, top = 500;
};
std::vector<ProbePlacement> parse_probe_placements(const std::string& text);

}  // namespace toravel
