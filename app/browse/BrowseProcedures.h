#pragma once

// Registers the nine browses by name: the menu starts them, the forms call them for look-ups.
namespace qz::app {

void registerBrowses();

} // namespace qz::app
