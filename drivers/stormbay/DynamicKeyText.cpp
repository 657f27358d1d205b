/*
 * Turns the component text of a dynamic index into key parts, one turn of the loop for each piece
 * between commas. Parts gather in a local list that replaces the caller's only after the last
 * piece has passed.
 */
#include "drivers/stormbay/DynamicKeyText.h"

#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace qz::sby {
namespace {

bool sameName(std::string_view a, std::string_view b) {
    return upper(a) == upper(b);
}

std::string_view skipBlanks(std::string_view text) {
    const size_t start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

} // namespace

Result parseDynamicKeyText(const SbyTableDef& def, std::string_view text,
                           std::vector<SbyKeyPart>& parts) {
    std::vector<SbyKeyPart> parsed;
    for (bool more = true; more;) {
        const size_t comma = text.find(',');
        more = comma != std::string_view::npos;
        // Without a comma, npos makes this the whole rest. "A," gives the pieces "A" and "", and
        // the empty one is refused below.
        std::string_view component = skipBlanks(text.substr(0, comma));
        text = more ? text.substr(comma + 1) : std::string_view();

        bool descending = false;
        if (!component.empty() && (component[0] == '+' || component[0] == '-')) {
            descending = component[0] == '-';
            component.remove_prefix(1);
        }
        const std::string_view name = clip(component);
        const auto field = std::find_if(def.fields.begin(), def.fields.end(),
                                        [&](const SbyField& f) { return sameName(f.name, name); });
        // The empty name is tested separately because a field without a name would match it.
        if (name.empty() || field == def.fields.end()) return err::BadDynamicComponent;
        if (int e = checkKeyComponent(*field, def.recordLength)) return e;
        // A part holds the field's position; the first of several matching fields wins.
        parsed.push_back({static_cast<uint16_t>(field - def.fields.begin()), descending});
    }
    parts = std::move(parsed);
    return 0;
}

} // namespace qz::sby
