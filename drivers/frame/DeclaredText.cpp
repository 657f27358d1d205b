/*
 * Turns counted, possibly null declaration text into an owned string trimmed by clip.
 */
#include "drivers/frame/DeclaredText.h"

#include "platform/core/Text.h"

namespace qz::frame {

std::string declaredText(const char* text, uint16_t length) {
    if (!text) return {};
    return std::string(clip(std::string_view(text, length)));
}

} // namespace qz::frame
