#pragma once
#include "platform/ui/Task.h"
#include "platform/ui/WindowResource.h"

#include "platform/core/Dialogs.h"

// The windows a driver asks for through the run time's dialog service: the file chooser (the
// open-file dialog, or the import window when an owner or options are asked for) and the pick
// list of one item.
namespace qz::ui {

extern const WindowResource kPickWindow;       // IMPORT:PICKITEM$PICKWIN
extern const WindowResource kSelectFileWindow; // IMPORT:PICKFILE$SELECTFILEWIN

// 0, 37 cancelled, 8 (the name buffer is too small).
Task<int> runFileChooser(rt::FileRequest& request);
Task<void> runPickList(rt::PickRequest& request);

// Installs both into rt::dialogService(). A driver reaches them synchronously; the call that
// leads there must run through callBlocking (Scheduler.h), which keeps the event loop going
// while the driver waits. Reached on the GUI thread itself, they answer "cancelled".
void installDriverDialogs();

} // namespace qz::ui
