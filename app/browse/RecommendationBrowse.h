#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// "Work Order Recommendations": the recommendations of the work order in the work-order
// buffer (the one open in the work-order form), changed through the recommendation form.
namespace qz::app {

extern const ui::WindowResource& kRecommendationBrowseWindow; // BRWSEWORCMND$BROWSEWINDOW

ui::Task<void> BRWSEWORCMND();

} // namespace qz::app
