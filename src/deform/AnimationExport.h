#pragma once
// A deformation played as an animation: the starting picture finalized with the lattice laid at
// a growing share of the deformation, frame after frame, each frame encoded as it is made so that
// only one is held at a time. The window's File/Export Animation runs it; the command line's
// --frames makes the same frames in its batch.

#include <functional>
#include <string>

#include "deform/Deformation.h"
#include "image/AnimationWriter.h"
#include "image/ImageRecord.h"
#include "warp/ResampleEngine.h"

namespace deform {

struct CAnimationChoice {
  // Frames from one step off rest to the whole deformation (AnimationSteps), shown at the rate,
  // there and back with bounce.
  int frames = 12;
  int framesPerSecond = 12;
  bool bounce = false;
  image::AnimationFormat format = image::AnimationFormat::kWebp;
};

// The least and most frames an exported animation has.
inline constexpr int kLeastAnimationFrames = 2;
inline constexpr int kMostAnimationFrames = 999;

// Writes the animation of the deformation over source (of its size) to path, each frame
// finalized with the filter by the engine, whose kernel bank is the filter's, in the
// deformation's cell mode. betweenSlices is told the share of the whole work done, 0 to 1, between
// slices of each frame's pass and while a frame is encoded (a window lets its messages through
// there); answering false stops the work: false with problem left empty, and no file. False
// with problem set when a frame cannot be made or the file cannot be written; nothing is left
// under path then either.
bool ExportAnimation(warp::CResampleEngine& engine, const CDeformation& deformation, int finalizeFilter,
                     const image::CImageRecord& source, const std::string& path, const CAnimationChoice& choice,
                     const image::AnimationOptions& options, const std::function<bool(double done)>& betweenSlices,
                     std::string& problem);

}  // namespace deform
