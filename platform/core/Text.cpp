/*
 * Treats a short value and its blank-padded copy as the same text. Comparing and reading both go
 * through clip, which drops the blanks that storeField adds.
 */
#include "platform/core/Text.h"

#include <algorithm>
#include <cstring>

namespace qz {

// The view points into the caller's characters and owns nothing; blanks alone give an empty view.
std::string_view clip(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return text.substr(0, n);
}

int compareFixed(std::string_view a, std::string_view b) {
    const std::string_view ca = clip(a), cb = clip(b);
    const int c = ca.compare(cb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool equalFixed(std::string_view a, std::string_view b) { return clip(a) == clip(b); }

void storeField(uint8_t* field, size_t width, std::string_view text) {
    const size_t n = std::min(width, text.size());
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', width - n);
}

std::string fieldText(const uint8_t* field, size_t width) {
    return std::string(clip(std::string_view(reinterpret_cast<const char*>(field), width)));
}

// Only a to z change; accented letters keep their bytes.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace qz
