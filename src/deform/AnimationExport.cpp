/*
 * Makes an animation one frame at a time. For each step from AnimationSteps, it lays the
 * deformation at that share and finalizes it into a single reused frame record. It then hands the
 * frame to the writer on its own thread while this thread keeps calling betweenSlices. Begin comes
 * before any frame and Finish after the last, so only one frame is held at once.
 */
#include "deform/AnimationExport.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "deform/ApplyBatch.h"
#include "deform/Passes.h"

namespace deform {

namespace {

// How often the encoding of a frame stops to let the caller's messages through.
constexpr auto kEncodingGlance = std::chrono::milliseconds(10);

}  // namespace

bool ExportAnimation(warp::CResampleEngine& engine, const CDeformation& deformation, int finalizeFilter,
                     const image::CImageRecord& source, const std::string& path, const CAnimationChoice& choice,
                     const image::AnimationOptions& options, const std::function<bool(double done)>& betweenSlices,
                     std::string& problem) {
  problem.clear();
  // With bounce the steps run 1 ... N ... 2: frames 4 gives 1,2,3,4,3,2, six frames, so progress
  // divides by steps.size() and not by choice.frames.
  const std::vector<int> steps = AnimationSteps(choice.frames, choice.bounce);
  const double frames = double(steps.size());
  std::unique_ptr<image::CAnimationWriter> animation = image::MakeAnimationWriter(choice.format);
  if (!animation->Begin(path, source.width, source.height, options)) {
    problem = animation->Problem();
    return false;
  }
  image::CImageRecord frame(source.colour, 0, 0);
  CLattice lattice;
  for (size_t k = 0; k < steps.size(); ++k) {
    // A frame's pass is the first half of its share, its encoding the second.
    bool going = true;
    const auto passSlices = [&](double done) {
      // The pass's own 0 to 1 fills the frame's first half: frame k = 2 of 6 at done 0.5 reports
      // (2 + 0.25) / 6, about 0.375.
      going = !betweenSlices || betweenSlices((double(k) + done / 2) / frames);
      return going;
    };
    LatticeRect rect;
    // Step over frames, so the last step lays the whole deformation: step 4 of 4 gives t = 1.
    const double t = double(steps[k]) / choice.frames;
    if (!LayDeformation(deformation, source.width, source.height, t, lattice, rect) ||
        !Finalize(engine, lattice, deformation.cellMode, finalizeFilter, source, frame, passSlices)) {
      // going is false when the caller stopped the pass, and problem then stays empty.
      if (going) problem = "There is not enough memory to make the frames.";
      return false;
    }
    // The encoder takes a while on a large frame; the caller goes on meanwhile.
    std::atomic<bool> encoded{false};
    bool added = false;
    std::thread encoder([&] {
      added = animation->AddPicture(frame);
      encoded.store(true, std::memory_order_release);
    });
    while (!encoded.load(std::memory_order_acquire)) {
      // Once the caller answers false it is not asked again, but the loop still waits for the
      // encoder, whose thread refers to frame and added.
      if (going && betweenSlices) going = betweenSlices((double(k) + 0.5) / frames);
      std::this_thread::sleep_for(kEncodingGlance);
    }
    encoder.join();
    if (!added) {
      problem = animation->Problem();
      return false;
    }
    // A stop is honoured only after the encoder thread has been joined.
    if (!going) return false;
  }
  // One last report at 1.0 lets the caller stop before Finish writes the file.
  if (betweenSlices && !betweenSlices(1.0)) return false;
  if (!animation->Finish()) {
    problem = animation->Problem();
    return false;
  }
  return true;
}

}  // namespace deform
