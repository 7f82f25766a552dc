#pragma once
// The pictures the About box and the desktop show, drawn in code: the application's icon at
// any size and the About box's 50 by 68 picture with its 256-colour table.

#include <QImage>

namespace controls {

// The application icon (a lattice bent by a drag on a cream tile), size by size pixels.
QImage ApplicationIcon(int size);

// Bitmap 143: a photo-like scene under a bent lattice, 50 by 68 pixels, 8 bits per pixel.
QImage AboutPicture();

}  // namespace controls
