#pragma once
// Applying a deformation to image files without a window: each file is read through the decode
// helper as File/Load reads it, the deformation is laid onto it scaled to its size, finalized
// by the same pass as Finalize and written by the same save as File/Save, so that a file gets
// the very bytes the editor would give it. Files are spread over workers, one picture each.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "deform/Deformation.h"

namespace deform {

// How far the work on one input has come, told as each step begins and when a file is written.
struct CApplyProgress {
  enum class Stage { kReading, kFinalizing, kWriting, kWritten };
  Stage stage = Stage::kReading;
  // The frame being made or just written, from 1, of frames (1 without --frames).
  int frame = 1;
  int frames = 1;
  // The file just written (kWritten), or the animation the frame went into.
  std::string output;
  // The frame went into an animation, which is written once its last frame is in.
  bool animation = false;
  // The share of this input's work done, 0 to 1: reading, then finalizing and writing each
  // frame, counted as equal steps.
  double done = 0.0;
};

struct CApplyOptions {
  std::string outputDirectory;
  // "png", "jpg", "bmp", "webp" or "tif"; empty keeps the input's own format when it is one of
  // these and writes PNG otherwise, and always PNG for frames. With frames, "webp" and "gif" write
  // one animated file, NAME.webp or NAME.gif, instead of a picture per frame.
  std::string format;
  // In place of the file's finalize filter and cell mode.
  std::optional<int> finalizeFilter;
  std::optional<CellMode> cellMode;
  // Replace outputs that already exist; inputs are never replaced.
  bool overwrite = false;
  // 0: the deformed picture only. N: N frames from one step off rest to the whole deformation,
  // name_0001 ... name_N.
  int frames = 0;
  // An animation's frames per second, and whether it goes there and back: frames 1 ... N and
  // back down to 2, so that it loops without a jump.
  int framesPerSecond = 12;
  bool bounce = false;
  // Pictures worked on at once; 0: one per processor.
  int workers = 0;
  // JPEG and WebP quality, 1 to 100 (WebP is lossless at 100), as File/Save takes it.
  int jpegQuality = 80;
  // The memory the machine can still give, asked before a picture's planes are made; none:
  // the system's own figure.
  std::function<uint64_t()> availableMemory;
  // Told of each step on each input (by its index in the inputs), from the workers' threads,
  // several at once: the callee serializes what it shares.
  std::function<void(size_t input, const CApplyProgress&)> progress;
};

// What became of one input.
struct CApplyResult {
  size_t index = 0;  // in the inputs
  std::string input;
  std::vector<std::string> outputs;
  // The frames of the animation written (0 when the outputs are pictures).
  int animationFrames = 0;
  bool succeeded = false;
  std::string problem;  // one sentence, when it failed
};

// A file name as a line of output shows it: as it is when it holds no control character, else
// quoted for the shell as ls quotes it ('a'$'\n''b'), so that one name is always one line.
std::string QuotedName(const std::string& name);

// The formats the command writes, as the extensions it gives them.
bool IsWritableFormat(const std::string& format);
// The formats the command writes animations in.
bool IsAnimationFormat(const std::string& format);
// Whether the options ask for one animated file per input.
bool WritesAnimation(const CApplyOptions& options);
// The frames of an animation in the order shown, each as its step from rest, 1 to frames: with
// bounce there and back, 1 ... N ... 2.
std::vector<int> AnimationSteps(int frames, bool bounce);

// The output paths of an input: OUTDIR/name.ext, or OUTDIR/name_0001.ext ... for frames
// (OUTDIR/name.webp or .gif for an animation).
std::vector<std::string> OutputPaths(const std::string& input, const CApplyOptions& options);

// Applies the deformation to every input. Each result, in the order the files end, goes to
// report (never two at a time) with the count of files done so far. The results come back in
// the order of the inputs.
std::vector<CApplyResult> ApplyDeformationToFiles(const CDeformation& deformation,
                                                  const std::vector<std::string>& inputs,
                                                  const CApplyOptions& options,
                                                  const std::function<void(const CApplyResult&, size_t done)>& report);

// How many pictures are worked on at once: the requested count, or one per processor, and
// never more than the files.
int ChooseWorkers(size_t files, int requested);

}  // namespace deform
