/*
 * Passes dialog requests to the handlers installed in one shared table; where a handler is absent,
 * it empties the result text, and chooseFile returns 37.
 */
#include "platform/core/Dialogs.h"

namespace qz::rt {

DialogService& dialogService() {
    static DialogService service;
    return service;
}

int chooseFile(FileRequest& request) {
    if (auto f = dialogService().chooseFile) return f(request);
    if (request.name && request.nameSize) request.name[0] = '\0';
    return 37;
}

void pickItem(PickRequest& request) {
    if (auto f = dialogService().pickItem) return f(request);
    if (request.result && request.resultSize) request.result[0] = '\0';
}

} // namespace qz::rt
