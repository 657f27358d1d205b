#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

namespace qz::app {

extern const ui::WindowResource kAboutWindow;
inline constexpr int kAboutOk = 13;

// The About window; called, never started.
ui::Task<void> SCRNABOUT();

} // namespace qz::app
