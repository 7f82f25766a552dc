#pragma once
// The brushes of the right-button drag. Each moves every node from its position at the press
// (its base) by an amount that is a function of the base positions, the press point and the
// pointer's travel from the press, scaled by the node's weight w, the same Gaussian falloff of
// its distance from the press that the pull uses (CPull::Begin). A node of weight 0 (a fixed
// border node, a pinned node) does not move. Distances below are in image pixels; the travel
// (dx, dy) is in the pull's pixels, times the pull's speed, and t = |(dx, dy)| is its length.
//
//   Pull     the node moves by (dx, dy) times w (times the followed gain: CPull).
//   Twirl    the node turns about the press point P by the angle
//              a = kTwirlRadiansPerPixel * w * dx,
//            clockwise on the screen (y down) for a travel to the right:
//              x' = Px + cos a (x - Px) - sin a (y - Py),  y' = Py + sin a (x - Px) + cos a (y - Py).
//   Pinch    the node moves toward P by the fraction f = min(kPinchPerPixel * w * t, kMostPinch)
//            of its distance, x' = x + f (Px - x): it never reaches, let alone crosses, P.
//   Bloat    the node moves away from P by f = min(kBloatPerPixel * w * t, kMostBloat) of its
//            distance, x' = x - f (Px - x).
//   Relax    the node moves toward the mean M of its 4-neighbours' positions at the press (only
//            the neighbours it has on the border), f = min(kRelaxPerPixel * w * t, 1),
//            x' = x + f (Mx - x).
//   Restore  the node moves toward its rest position R, f = min(kRestorePerPixel * w * t, 1),
//            x' = x + f (Rx - x).
//
// With mirroring, each brush acts also at the press mirrored about the vertical axis with the
// horizontal part of its displacement mirrored: a node gets the brush's displacement at itself
// plus the mirrored displacement the brush gives its mirror image (the node reflected about the
// axis; its weight there is the node's mirrorWeight). A twirl thus turns the other way on the
// other side. For pinch, bloat, relax and restore the two fractions together are bounded as one
// is above, so that a node still never crosses the press. The displacements are then rounded to
// kMirrorGrid of a pixel, so that a node and its mirror image land exactly mirrored: for a
// lattice symmetric about its axis with positions on that grid, the mirrored nodes get mirrored
// displacements to the last bit.

namespace deform {

enum class BrushMode { pull, twirl, pinch, bloat, relax, restore };
inline constexpr int kBrushModes = 6;

// The brush's name as the menu and toolbar show it: "Pull", "Twirl", "Pinch", "Bloat", "Relax",
// "Restore".
const char* BrushName(BrushMode mode);

// The proportionality constants. A drag of a few hundred pixels at most is what a hand makes
// in one stroke; the constants give a full effect at w = 1 well within it and a gentle one for
// a short drag, so that a stroke is controllable as a pull of the same length is.
// Half a degree per pixel: a drag of 180 pixels turns the pressed point by a right angle.
inline constexpr double kTwirlRadiansPerPixel = 3.14159265358979323846 / 360.0;
// A 100-pixel drag takes a node of weight 1 half-way to the press.
inline constexpr double kPinchPerPixel = 1.0 / 200.0;
// A node stops at a tenth of its distance from the press, however long the drag.
inline constexpr double kMostPinch = 0.9;
// A 100-pixel drag moves a node of weight 1 half as far again from the press ...
inline constexpr double kBloatPerPixel = 1.0 / 200.0;
// ... and no drag more than doubles its distance.
inline constexpr double kMostBloat = 1.0;
// A 100-pixel drag takes a node of weight 1 all the way to its neighbours' mean or its rest.
inline constexpr double kRelaxPerPixel = 1.0 / 100.0;
inline constexpr double kRestorePerPixel = 1.0 / 100.0;
// Mirrored displacements are whole multiples of this (2^-20 pixel, a millionth: nothing that
// can show): sums of positions on this grid are exact in doubles for any picture size.
inline constexpr double kMirrorGrid = 1.0 / 1048576.0;

}  // namespace deform
