#pragma once
// The program's resources: identifiers, the string table, the main window's template with its
// menu, and the toolbar's button list. Pictures are drawn in ButtonPictures.

#include <string>
#include <vector>

#include "platform/qt/ControlBars.h"
#include "platform/qt/Dialog.h"

namespace viewer {

enum : unsigned {
  IDD_MAIN_WINDOW = 129,
  IDR_MAIN_MENU = 132,
  IDR_TOOLBAR = 133,
  IDI_MAIN_ICON = 141,
  IDC_CANCEL_BUTTON = 1002,
  ID_FILE_LOAD = 32771,
  ID_FILE_SAVE = 32772,
  ID_CONFIGURATION = 32773,
  ID_ZOOM_IN = 32774,
  ID_ZOOM_OUT = 32775,
  ID_ZOOM_1X = 32776,
  ID_FILE_EXIT = 32777,
  ID_SEPARATOR_1 = 32778,
  ID_HELP_ABOUT = 32779,
  ID_SHOW_HIDE_LATTICE = 32780,
  ID_QUAD_MODE = 32781,
  ID_TRIANGLE_MODE_SPARE = 32782,
  ID_RESET_LATTICE = 32783,
  ID_RESET_IMAGE_SPARE = 32784,
  ID_UNDO = 32785,
  ID_RESET_IMAGE = 32786,
  ID_RESET_LATTICE_SPARE = 32787,
  ID_TRIANGLE_MODE = 32788,
  ID_SEPARATOR_2 = 32789,
  ID_SEPARATOR_3 = 32790,
  ID_FINALIZE = 32791,
  ID_SEPARATOR_4 = 32792,
  ID_SEPARATOR_5 = 32793,
  ID_BORDER_TOGGLE = 32794,
  // The third cell mode: smooth patches through the nodes.
  ID_SMOOTH_MODE = 32795,
  // The toggle of the pull that keeps the pressed picture point under the pointer.
  ID_FOLLOW_POINTER = 32796,
  ID_FIT_TO_WINDOW = 32850,
  // Deformation files: the lattice saved apart from the picture and laid onto another.
  ID_FILE_LOAD_DEFORMATION = 32840,
  ID_FILE_SAVE_DEFORMATION = 32841,
  // The deformation played from the picture as it is, written as an animated file.
  ID_FILE_EXPORT_ANIMATION = 32842,
  ID_SHOW_ORIGINAL = 32851,
  ID_FULL_SCREEN = 32852,
  // Zoomed-out views drawn from area averages, or from one image pixel per screen pixel.
  ID_SMOOTH_VIEW = 32853,
  // The Edit menu's history.
  ID_EDIT_UNDO = 32820,
  ID_EDIT_REDO = 32821,
  // The JPEG quality setting, and File/Open Recent with its entries from the most recent on.
  ID_JPEG_QUALITY = 32822,
  ID_FILE_RECENT = 32823,
  ID_FILE_RECENT_FIRST = 32830,
  // The right-button drag's brushes, a radio group in the Lattice menu and on the toolbar, in
  // the order of their keys 1 to 6.
  ID_BRUSH_PULL = 32860,
  ID_BRUSH_TWIRL = 32861,
  ID_BRUSH_PINCH = 32862,
  ID_BRUSH_BLOAT = 32863,
  ID_BRUSH_RELAX = 32864,
  ID_BRUSH_RESTORE = 32865,
  // Every brush acts also at the press point mirrored about the lattice's axis.
  ID_MIRROR_DRAGS = 32866,
  ID_UNPIN_ALL = 32867,
  // The toolbar's place between the drag's own toggles and the brushes.
  ID_SEPARATOR_6 = 32868,
};

// The brush commands in the order of BrushMode.
inline constexpr unsigned kBrushCommands[] = {ID_BRUSH_PULL,  ID_BRUSH_TWIRL, ID_BRUSH_PINCH,
                                              ID_BRUSH_BLOAT, ID_BRUSH_RELAX, ID_BRUSH_RESTORE};

inline constexpr const char* kApplicationName = "Meshmorph";

// The string table's text for the number, empty when it has none.
std::string LoadString(unsigned id);

// The dialog template of the number (129: the main window with menu 132).
platform::DialogTemplate FindDialogTemplate(unsigned id);

// The toolbar resource of the number (133: buttons of 16 by 15 pixels).
platform::ToolBarResource FindToolBarResource(unsigned id);

// Whether the toolbar's button at that position is one of the five separator places.
bool IsSeparatorCommand(unsigned command);

}  // namespace viewer
