/*
 * Shows a numbered warning and carries out what follows its answer, either awaited by a form or
 * called plainly by the data layer. Both ways build the message with warningText and finish in
 * afterwards, so they treat the answer alike.
 */
#include "app/forms/ShowWarning.h"

#include "app/data/AppServices.h"
#include "app/forms/Messages.h"
#include "platform/ui/MessageBox.h"

namespace qz::app {
namespace {

int afterwards(const WarningText& w, int answer) {
    switch (w.after) {
    case AfterWarning::Return:
        return answer;
    case AfterWarning::EndApplication:
        stopApplication();
        return answer;
    case AfterWarning::EndUnlessYes:
        // For message 2, No stops the application, yet the value handed back is Yes for either
        // button.
        if (answer == ui::button::No) stopApplication();
        return ui::button::Yes;
    }
    return answer;
}

int warningService(int message, std::string_view text1, std::string_view text2,
                   std::string_view text3, std::string_view) {
    const WarningText w = warningText(message, {text1, text2, text3});
    // Message 1 names no default and so falls back to OK; message 2 falls back to Yes.
    const int fallback = w.defaultButton ? w.defaultButton : ui::button::Ok;
    const int answer = ui::messageFromBlockingCall(w.text, w.caption, w.icon, w.buttons,
                                                   w.defaultButton, fallback);
    return afterwards(w, answer);
}

} // namespace

ui::Task<int> ShowWarning(int message, std::string_view text1, std::string_view text2,
                          std::string_view text3, std::string_view) {
    const WarningText w = warningText(message, {text1, text2, text3});
    auto box = ui::message(w.text, w.caption, w.icon, w.buttons, w.defaultButton);
    const int answer = co_await box;
    co_return afterwards(w, answer);
}

void installWarningService() {
    appServices().warning = &warningService;
}

} // namespace qz::app
