#pragma once
#include "platform/ui/Task.h"

#include <string_view>

// The standard warning procedure: shows a numbered message of the application (Messages.h)
// and answers the button pressed (1 OK, 2 Yes, 4 No, 16 Retry, 64 Cancel). Callers always
// pass four texts; those a message does not use are empty. The texts are read before the box
// is shown, so they need to live only for the call expression.
namespace qz::app {

ui::Task<int> ShowWarning(int message, std::string_view text1, std::string_view text2,
                          std::string_view text3, std::string_view text4);

// Makes the data layer's warnings (OpenDataFile) show these messages. They come from plain
// calls, so the box waits for its answer only inside a blocking call; elsewhere it answers
// the message's default button.
void installWarningService();

} // namespace qz::app
