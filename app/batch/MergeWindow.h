#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// The merge option window "Merge Data File Criteria" (menu "Create Merge File"): its controls
// edit the shared report criteria and the merge's own; OK runs the merge and shows the window
// again for another run; Cancel closes it. The work-order file stays open while it is open.
namespace qz::app {

extern const ui::WindowResource kMergeCriteriaWindow; // SCRNMERGE$WINDOW
inline constexpr int kMergeOk = 44;
inline constexpr int kMergeCancel = 45;

ui::Task<void> SCRNMERGE();

} // namespace qz::app
