#pragma once

class QStyle;

// Push buttons show being the default one and having the focus by two different marks: the
// default button has a dark outline, the focused one a dotted rectangle inside its edge, so a
// person sees which button Enter presses and where the focus is, also when they differ.
namespace qz::ui {

// The style the window layer gives its push buttons; it lives as long as the application.
QStyle* buttonStyle();

} // namespace qz::ui
