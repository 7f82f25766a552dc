#pragma once
// The toolbar's pictures and the window icon, drawn in code.

#include <QIcon>

namespace viewer {

// The 16 by 15 picture of the toolbar button with the command.
QIcon ButtonPicture(unsigned command);

// Icon 141 of the main window: a bent grid.
QIcon WindowIcon();

}  // namespace viewer
