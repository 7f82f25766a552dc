/*
 * Supplies the viewer's resource data as code: a fixed table from command numbers to their text,
 * the main window's template with its menu tree, and the toolbar's layout. The toolbar ties the
 * rest together. Its button list holds command numbers, and the platform turns each one into a
 * picture through ButtonPicture and into text through LoadString. IsSeparatorCommand picks out the
 * separator numbers in that list. Any unknown number yields a default-constructed resource or an
 * empty string.
 */
#include "viewer/Resources.h"

#include <map>

#include "viewer/ButtonPictures.h"

namespace viewer {

// The table is a function-local static, built on the first call and shared by later calls. A
// number without an entry, such as ID_FILE_LOAD, gives an empty string. Each spare identifier
// repeats its partner's text.
std::string LoadString(unsigned id) {
  static const std::map<unsigned, std::string> table = {
      {ID_ZOOM_IN, "Zoom In"},
      {ID_ZOOM_1X, "Zoom 1x"},
      {ID_ZOOM_OUT, "Zoom Out"},
      {ID_UNDO, "Undo Last Operation"},
      {ID_SHOW_HIDE_LATTICE, "Show/Hide Lattice"},
      {ID_QUAD_MODE, "Quad Mode"},
      {ID_TRIANGLE_MODE, "Triangle Mode"},
      {ID_SMOOTH_MODE, "Smooth Mode"},
      {ID_TRIANGLE_MODE_SPARE, "Triangle Mode"},
      {ID_RESET_IMAGE, "Reset Image"},
      {ID_RESET_IMAGE_SPARE, "Reset Image"},
      {ID_RESET_LATTICE, "Reset Lattice"},
      {ID_RESET_LATTICE_SPARE, "Reset Lattice"},
      {ID_FINALIZE, "Finalize Warped Image"},
      {ID_BORDER_TOGGLE, "Enabling/Disabling Border To Move"},
      {ID_FOLLOW_POINTER, "The picture under the pointer follows it"},
      {ID_CONFIGURATION, "Configuration Dialog"},
      {ID_BRUSH_PULL, "Pull"},
      {ID_BRUSH_TWIRL, "Twirl"},
      {ID_BRUSH_PINCH, "Pinch"},
      {ID_BRUSH_BLOAT, "Bloat"},
      {ID_BRUSH_RELAX, "Relax"},
      {ID_BRUSH_RESTORE, "Restore"},
      {ID_MIRROR_DRAGS, "Mirror Drags"},
      {ID_UNPIN_ALL, "Unpin All"},
  };
  const auto found = table.find(id);
  return found == table.end() ? std::string() : found->second;
}

// Only IDD_MAIN_WINDOW has a template; any other number returns the default-constructed one with
// its id unset. In the menu, a tab separates a label from its shortcut, and an entry with empty
// text and command 0 sits between groups.
platform::DialogTemplate FindDialogTemplate(unsigned id) {
  platform::DialogTemplate result;
  if (id != IDD_MAIN_WINDOW) return result;
  result.id = id;
  result.caption = "Meshmorph 1.0 by ORVIK";
  result.widthUnits = 654;
  result.heightUnits = 436;
  result.resizable = true;
  result.menu = {
      {"&File",
       {{"Load\tCtrl+O", ID_FILE_LOAD},
        {"Open Recent", ID_FILE_RECENT, false, true},
        {"Save\tCtrl+S", ID_FILE_SAVE},
        {"Load Deformation\u2026", ID_FILE_LOAD_DEFORMATION},
        {"Save Deformation\u2026", ID_FILE_SAVE_DEFORMATION},
        {"Export Animation\u2026", ID_FILE_EXPORT_ANIMATION},
        {"JPEG Quality\u2026", ID_JPEG_QUALITY},
        {"Exit\tCtrl+Q", ID_FILE_EXIT}}},
      {"&Edit",
       {{"Undo\tCtrl+Z", ID_EDIT_UNDO},
        {"Redo\tCtrl+Shift+Z|Ctrl+Y", ID_EDIT_REDO},
        {"", 0},
        // F, the letter on the toolbar's button, while the picture has the focus.
        {"Finalize\tCtrl+Shift+F", ID_FINALIZE, false, false, "F"}}},
      {"&View",
       {{"Zoom In\tCtrl++", ID_ZOOM_IN},
        {"Zoom Out\tCtrl+-", ID_ZOOM_OUT},
        {"1:1\tCtrl+0", ID_ZOOM_1X},
        {"Fit to Window\tCtrl+9", ID_FIT_TO_WINDOW},
        {"Smooth Zoomed-Out View", ID_SMOOTH_VIEW, false, false, "", true},
        {"", 0},
        {"Show Original\tHold \\", ID_SHOW_ORIGINAL, true},
        {"Full Screen\tF11", ID_FULL_SCREEN, true}}},
      {"&Lattice",
       {{"Quad Mode", ID_QUAD_MODE},
        {"Triangle Mode", ID_TRIANGLE_MODE},
        {"Smooth Mode", ID_SMOOTH_MODE},
        {"", 0},
        // The brushes' keys are digits, which work while the picture has the focus: the
        // letters R and S, held, turn a selection's drag into a rotation or a scaling.
        {"Pull", ID_BRUSH_PULL, false, false, "1", true},
        {"Twirl", ID_BRUSH_TWIRL, false, false, "2", true},
        {"Pinch", ID_BRUSH_PINCH, false, false, "3", true},
        {"Bloat", ID_BRUSH_BLOAT, false, false, "4", true},
        {"Relax", ID_BRUSH_RELAX, false, false, "5", true},
        {"Restore", ID_BRUSH_RESTORE, false, false, "6", true},
        {"", 0},
        {"Mirror Drags", ID_MIRROR_DRAGS, false, false, "M", true},
        {"Unpin All", ID_UNPIN_ALL}}},
      {"&Help", {{"About\tF1", ID_HELP_ABOUT}}},
  };
  return result;
}

// The six separator numbers are not contiguous: ID_SEPARATOR_6 is 32868, and the others are
// scattered between 32778 and 32793 among real commands. So each one is compared on its own rather
// than by range.
bool IsSeparatorCommand(unsigned command) {
  return command == ID_SEPARATOR_1 || command == ID_SEPARATOR_2 || command == ID_SEPARATOR_3 ||
         command == ID_SEPARATOR_4 || command == ID_SEPARATOR_5 || command == ID_SEPARATOR_6;
}

// Only IDR_TOOLBAR yields buttons. The command list gives the bar's order from left to right, with
// a separator number at each split.
platform::ToolBarResource FindToolBarResource(unsigned id) {
  platform::ToolBarResource result;
  if (id != IDR_TOOLBAR) return result;
  result.id = id;
  result.buttonWidth = 16;
  result.buttonHeight = 15;
  result.commands = {ID_ZOOM_IN,       ID_ZOOM_1X,     ID_ZOOM_OUT,      ID_UNDO,        ID_SEPARATOR_1, ID_SHOW_HIDE_LATTICE,
                     ID_SEPARATOR_2,   ID_QUAD_MODE,   ID_TRIANGLE_MODE, ID_SMOOTH_MODE, ID_SEPARATOR_3, ID_RESET_IMAGE, ID_SEPARATOR_4,
                     ID_FINALIZE,      ID_SEPARATOR_5, ID_BORDER_TOGGLE, ID_FOLLOW_POINTER, ID_CONFIGURATION,
                     ID_SEPARATOR_6,   ID_BRUSH_PULL,  ID_BRUSH_TWIRL,   ID_BRUSH_PINCH, ID_BRUSH_BLOAT, ID_BRUSH_RELAX, ID_BRUSH_RESTORE,
                     ID_MIRROR_DRAGS};
  // Both lambdas capture nothing, so the resource stays usable after this call returns. The int
  // argument is ignored, so a picture depends only on the command.
  result.picture = [](int, unsigned command) { return ButtonPicture(command); };
  result.text = [](unsigned command) { return LoadString(command); };
  return result;
}

}  // namespace viewer
