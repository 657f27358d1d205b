/*
 * Holds one table of replaceable functions and falls back to plain process behaviour while an
 * entry is null, so callers need no test.
 */
#include "app/data/AppServices.h"

#include <cstdio>
#include <cstdlib>

namespace qz::app {

AppServices& appServices() {
    static AppServices services;
    return services;
}

int warn(int message, std::string_view text1, std::string_view text2, std::string_view text3,
         std::string_view text4) {
    if (auto show = appServices().warning) return show(message, text1, text2, text3, text4);
    // The view need not end in a zero byte, so its length is passed along.
    std::fprintf(stderr, "message %d: %.*s\n", message, static_cast<int>(text1.size()),
                 text1.data());
    return button::Ok;
}

void stopApplication() {
    if (auto stop = appServices().stopApplication) {
        stop();
        return;
    }
    std::exit(EXIT_FAILURE);
}

} // namespace qz::app
