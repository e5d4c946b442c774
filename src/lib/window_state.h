#pragma once
// Window state: size, position and maximised state of every window, kept in
// .window-state.json in the application-data folder and restored when a window is created.
#include <string>

#include "lib/app.h"

namespace toravel {

// Saves the state of every open window (merging with what the file holds for the others).
void save_window_state(App& app);
// Gives a newly created window its saved size, position and maximised state.
void restore_window_state(App& app, Window& window);

}  // namespace toravel
