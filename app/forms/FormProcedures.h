#pragma once

// Registers the update forms by name, so that the browses call them through the procedure
// table (browses and forms call each other without depending on each other).
namespace qz::app {

void registerForms();

} // namespace qz::app
