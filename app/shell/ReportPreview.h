#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

#include <string>
#include <vector>

// The page preview of every report: one page, two facing pages or one page enlarged, paging,
// a jump to a page, and the choice between printing and cancelling. It prints nothing itself:
// on return CallResponse is 1 when the user chose Print, else 2.
namespace qz::app {

extern const ui::WindowResource kPreviewWindow; // REPORTPREVIEW$PREVIEWWINDOW
extern const ui::WindowResource kJumpWindow;    // REPORTPREVIEW$JUMPWINDOW

// The controls and menu commands of the preview window.
namespace preview {
inline constexpr int Cancel = -1;
inline constexpr int Print = -2;
inline constexpr int Zoom = -3;
inline constexpr int Previous = -4;
inline constexpr int Next = -5;
inline constexpr int Jump = -6;
inline constexpr int Facing = -7;
inline constexpr int LeftBox = 8, LeftImage = 9, LeftRegion = 10;
inline constexpr int RightBox = 11, RightImage = 12, RightRegion = 13;
inline constexpr int CentreBox = 14, CentreImage = 15, CentreRegion = 16;
inline constexpr int ZoomImage = 17;
// Status zones (0 is the message zone).
inline constexpr int ZoomZone = 1, ViewZone = 2, PageZone = 3;
// The jump window.
inline constexpr int JumpPage = 2, JumpOk = 3, JumpCancel = 4;
} // namespace preview

// pages: the calling report's page-image list, one file name per page, only read.
ui::Task<void> REPORTPREVIEW(const std::vector<std::string>& pages);

} // namespace qz::app
