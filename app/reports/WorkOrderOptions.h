#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

// The option windows of the work-order reports: four alike but for title and section, and
// the accounts-receivable window with a minimum amount instead of the completed-date row.
namespace qz::app {

extern const ui::WindowResource kWorkOrderSummaryWindow; // SCRNWOSMMRY
extern const ui::WindowResource kWorkOrderDetailWindow;  // SCRNWODETAIL
extern const ui::WindowResource kTechnicianWindow;       // SCRNWOTECHRPRT
extern const ui::WindowResource kWorkCompletedWindow;    // SCRNWORKCMPLTD
extern const ui::WindowResource kReceivablesWindow;      // SCRNACCTRCVBL

// Control numbers of the four work-order windows.
namespace wocontrol {
inline constexpr int NumberOn = 1, NumberStart = 3, NumberEnd = 4;
inline constexpr int ScheduledOn = 5, ScheduledStart = 7, ScheduledEnd = 8;
inline constexpr int CompletedOn = 9, CompletedStart = 11, CompletedEnd = 12;
inline constexpr int TechnicianOn = 13, TechnicianStart = 15, TechnicianEnd = 16;
inline constexpr int JobCodeOn = 17, JobCodeStart = 19, JobCodeEnd = 20;
inline constexpr int Status = 21, Ok = 26, Cancel = 27;
} // namespace wocontrol

// Control numbers of the accounts-receivable window.
namespace arcontrol {
inline constexpr int NumberOn = 1, NumberStart = 3, NumberEnd = 4;
inline constexpr int ScheduledOn = 5, ScheduledStart = 7, ScheduledEnd = 8;
inline constexpr int TechnicianOn = 9, TechnicianStart = 11, TechnicianEnd = 12;
inline constexpr int JobCodeOn = 13, JobCodeStart = 15, JobCodeEnd = 16;
inline constexpr int MinimumDue = 18, Status = 19, Ok = 24, Cancel = 25;
} // namespace arcontrol

ui::Task<void> SCRNWOSMMRY();
ui::Task<void> SCRNWODETAIL();
ui::Task<void> SCRNWOTECHRPRT();
ui::Task<void> SCRNWORKCMPLTD();
ui::Task<void> SCRNACCTRCVBL();

} // namespace qz::app
