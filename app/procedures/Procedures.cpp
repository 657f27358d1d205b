/*
 * Keeps a map from names to procedures, filled by registration and read by look-up.
 */
#include "app/procedures/Procedures.h"

#include <map>
#include <string>

namespace qz::app {

namespace {
std::map<std::string, Procedure, std::less<>>& table() {
    // Built on first use, so registrations made during static initialisation find it ready.
    static std::map<std::string, Procedure, std::less<>> procedures;
    return procedures;
}
} // namespace

void registerProcedure(std::string_view name, Procedure procedure) {
    // Registering a name again replaces its earlier procedure.
    table()[std::string(name)] = procedure;
}

Procedure findProcedure(std::string_view name) {
    auto it = table().find(name);
    return it == table().end() ? nullptr : it->second;
}

} // namespace qz::app
