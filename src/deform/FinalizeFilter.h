#pragma once
// The filters Finalize can redraw moved cells with.

namespace deform {

// The filters Finalize can redraw moved cells with, in the order of the dialog's list: the
// sharpening bank, and the smooth one, which leaves unmoved detail exactly as it was.
enum FinalizeFilter : int { kSharpeningFilter = 0, kSmoothFilter = 1 };

}  // namespace deform
