/*
 * Maps each brush mode to its displayed name; a value outside the enumeration gets an empty
 * string.
 */
#include "deform/Brush.h"

namespace deform {

const char* BrushName(BrushMode mode) {
  switch (mode) {
    case BrushMode::pull: return "Pull";
    case BrushMode::twirl: return "Twirl";
    case BrushMode::pinch: return "Pinch";
    case BrushMode::bloat: return "Bloat";
    case BrushMode::relax: return "Relax";
    case BrushMode::restore: return "Restore";
  }
  return "";
}

}  // namespace deform
