#include "deform/ApplyBatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "deform/Passes.h"
#include "deform/Picture.h"
#include "image/AnimationWriter.h"
#include "image/ImageRecord.h"
#include "image/PlaneBytes.h"
#include "threads/WorkerPool.h"
#include "warp/ResampleEngine.h"

namespace deform {

namespace fs = std::filesystem;

namespace {

const char* const kWritableFormats[] = {"png", "jpg", "bmp", "webp", "tif"};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string FormatOf(const std::string& input, const CApplyOptions& options) {
  if (!options.format.empty()) return options.format;
  // Frames are the material for an animation, which other tools take as PNG.
  if (options.frames > 0) return "png";
  std::string own = Lower(fs::path(input).extension().string());
  if (!own.empty()) own.erase(0, 1);
  if (own == "jpeg") own = "jpg";
  if (own == "tiff") own = "tif";
  return IsWritableFormat(own) ? own : "png";
}

// Whether two paths name one file: the same file on disk, or the same path once made whole.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code failed;
  if (fs::equivalent(a, b, failed)) return true;
  return fs::weakly_canonical(a, failed) == fs::weakly_canonical(b, failed);
}

// The picture, the lattice and the engine of one worker, kept from file to file so that a
// worker allocates its planes and builds its kernel bank once.
class CApplyWorker {
 public:
  CApplyWorker(const CDeformation& deformation, const CApplyOptions& options, int passThreads)
      : deformation(deformation), options(options), display(true, 0, 0), source(true, 0, 0) {
    engine.SetThreadCount(passThreads);
    filter = options.finalizeFilter.value_or(deformation.finalizeFilter);
    mode = options.cellMode.value_or(deformation.cellMode);
    // The editor's share of memory for each pixel, so that a picture the editor would refuse
    // for want of memory is refused here too.
    display.raster.decodeLimits.bytesPerPixel = kEditorBytesPerPixel;
    display.raster.decodeLimits.opacityBytesPerPixel = kEditorOpacityBytesPerPixel;
    if (options.availableMemory) display.raster.decodeLimits.availableMemory = options.availableMemory;
    // A symbolic link at an output name is replaced, never written through: the results land in
    // the output folder and nowhere else.
    display.raster.writeThroughLinks = false;
  }

  void Apply(CApplyResult& result) {
    const std::vector<int> steps = AnimationSteps(std::max(options.frames, 1), options.bounce);
    const int frames = int(steps.size());
    const double allSteps = 1.0 + 2.0 * frames;
    CApplyProgress progress;
    progress.frames = frames;
    const auto tell = [&](CApplyProgress::Stage stage, int frame, double stepsDone) {
      if (!options.progress) return;
      progress.stage = stage;
      progress.frame = frame;
      progress.done = stepsDone / allSteps;
      options.progress(result.index, progress);
    };
    tell(CApplyProgress::Stage::kReading, 1, 0.0);
    if (!engine.CanFilter() && !engine.BuildKernelBank(FinalizeBank(filter))) {
      result.problem = "The finalize filter could not be prepared (not enough memory).";
      return;
    }
    // The steps of File/Load: the file into the raster, the raster into the planes.
    image::CRasterImage& raster = display.raster;
    if (!raster.LoadFile(result.input.c_str(), &window)) {
      result.problem = raster.problem.empty() ? "The file could not be read." : raster.problem;
      return;
    }
    if (raster.width < kSmallestImageSide || raster.height < kSmallestImageSide) {
      result.problem = "The image is smaller than " + std::to_string(kSmallestImageSide) + " by " +
                       std::to_string(kSmallestImageSide) + " pixels.";
      return;
    }
    const int width = raster.width, height = raster.height;
    switch (image::RasterToRecord(display, true)) {
      case image::RasterToRecordResult::kFilled:
        break;
      case image::RasterToRecordResult::kNoOpacityMemory:
        result.problem = "There is not enough memory for the picture's transparency.";
        return;
      default:
        result.problem = "There is not enough memory for the picture.";
        return;
    }
    // The editor's starting picture is a copy of the loaded one, and Finalize maps from it.
    image::CopyRecord(source, display);
    // An animation takes each frame as it is made, so that only one is held at a time.
    std::unique_ptr<image::CAnimationWriter> animation;
    if (WritesAnimation(options)) {
      animation = image::MakeAnimationWriter(options.format == "gif" ? image::AnimationFormat::kGif
                                                                     : image::AnimationFormat::kWebp);
      image::AnimationOptions animationOptions;
      animationOptions.framesPerSecond = options.framesPerSecond;
      animationOptions.quality = options.jpegQuality;
      animationOptions.replacing.throughLinks = false;
      animationOptions.metadata = raster.metadata;
      progress.animation = true;
      if (!animation->Begin(result.outputs.front(), width, height, animationOptions)) {
        result.problem = QuotedName(result.outputs.front()) + ": " + animation->Problem();
        return;
      }
    }
    for (int frame = 1; frame <= frames; ++frame) {
      const std::string& output = result.outputs[animation ? 0 : size_t(frame - 1)];
      tell(CApplyProgress::Stage::kFinalizing, frame, 1.0 + 2.0 * (frame - 1));
      const double t = options.frames > 0 ? double(steps[size_t(frame - 1)]) / options.frames : 1.0;
      LatticeRect rect;
      if (!LayDeformation(deformation, width, height, t, lattice, rect) ||
          !Finalize(engine, lattice, mode, filter, source, display)) {
        result.problem = "There is not enough memory to finalize the picture.";
        return;
      }
      tell(CApplyProgress::Stage::kWriting, frame, 2.0 * frame);
      const bool written = animation ? animation->AddPicture(display) : Save(output);
      if (!written) {
        const std::string& why = animation ? animation->Problem() : raster.problem;
        result.problem = QuotedName(output) + ": " + (why.empty() ? "the file could not be written." : why);
        return;
      }
      progress.output = output;
      tell(CApplyProgress::Stage::kWritten, frame, 1.0 + 2.0 * frame);
    }
    if (animation) {
      if (!animation->Finish()) {
        result.problem = QuotedName(result.outputs.front()) + ": " + animation->Problem();
        return;
      }
      result.animationFrames = animation->Frames();
    }
    result.succeeded = true;
  }

 private:
  // File/Save writes the planes at zoom 1, or the colours with their opacity when the picture
  // has one; the loaded raster gives the metadata.
  bool Save(const std::string& output) {
    image::CRasterImage& raster = display.raster;
    const std::unique_ptr<platform::CDib> planes = image::ColoursAsBitmap(display);
    raster.savePixels = image::ColoursWithOpacity(display);
    raster.saveDeep = image::DeepSamples(display);
    raster.saveBitmap = planes.get();
    const bool written = planes && raster.SaveFile(output.c_str(), options.jpegQuality);
    raster.saveBitmap = nullptr;
    return written;
  }

  const CDeformation& deformation;
  const CApplyOptions& options;
  int filter = 0;
  CellMode mode = CellMode::quad;
  // Only the reference the loaded bitmap is made compatible with; nothing draws into it.
  platform::CDrawContext window{nullptr};
  image::CImageRecord display;
  image::CImageRecord source;
  CLattice lattice;
  warp::CResampleEngine engine;
};

}  // namespace

std::string QuotedName(const std::string& name) {
  const auto control = [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; };
  if (std::none_of(name.begin(), name.end(), control)) return name;
  // Printable runs go inside single quotes, control bytes inside $'...' as \n or \ooo, and an
  // apostrophe stands alone as \', as the shell reads them back.
  enum { kNone, kQuoted, kEscaped } open = kNone;
  std::string quoted;
  for (const char c : name) {
    const unsigned char byte = (unsigned char)c;
    if (control(c)) {
      if (open == kQuoted) quoted += '\'';
      if (open != kEscaped) quoted += "$'";
      open = kEscaped;
      static const char* const named[] = {"\\a", "\\b", "\\t", "\\n", "\\v", "\\f", "\\r"};
      char code[8];
      if (byte >= 7 && byte <= 13) {
        std::snprintf(code, sizeof code, "%s", named[byte - 7]);
      } else {
        std::snprintf(code, sizeof code, "\\%03o", byte);
      }
      quoted += code;
      continue;
    }
    if (open == kEscaped || (open == kQuoted && c == '\'')) quoted += '\'';
    if (c == '\'') {
      quoted += "\\'";
      open = kNone;
      continue;
    }
    if (open != kQuoted) quoted += '\'';
    open = kQuoted;
    quoted += c;
  }
  if (open != kNone) quoted += '\'';
  return quoted;
}

bool IsWritableFormat(const std::string& format) {
  return std::find(std::begin(kWritableFormats), std::end(kWritableFormats), format) != std::end(kWritableFormats);
}

bool IsAnimationFormat(const std::string& format) { return format == "webp" || format == "gif"; }

bool WritesAnimation(const CApplyOptions& options) { return options.frames > 0 && IsAnimationFormat(options.format); }

std::vector<int> AnimationSteps(int frames, bool bounce) {
  std::vector<int> steps;
  for (int step = 1; step <= frames; ++step) steps.push_back(step);
  for (int step = frames - 1; bounce && step >= 2; --step) steps.push_back(step);
  return steps;
}

std::vector<std::string> OutputPaths(const std::string& input, const CApplyOptions& options) {
  const std::string stem = fs::path(input).stem().string();
  const std::string extension = "." + FormatOf(input, options);
  const fs::path folder(options.outputDirectory);
  if (options.frames <= 0 || WritesAnimation(options)) return {(folder / (stem + extension)).string()};
  std::vector<std::string> paths;
  for (int frame = 1; frame <= options.frames; ++frame) {
    char number[16];
    std::snprintf(number, sizeof number, "_%04d", frame);
    paths.push_back((folder / (stem + number + extension)).string());
  }
  return paths;
}

int ChooseWorkers(size_t files, int requested) {
  const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
  const int wanted = requested > 0 ? requested : processors;
  return int(std::max<size_t>(1, std::min<size_t>(size_t(wanted), files)));
}

std::vector<CApplyResult> ApplyDeformationToFiles(const CDeformation& deformation,
                                                  const std::vector<std::string>& inputs,
                                                  const CApplyOptions& options,
                                                  const std::function<void(const CApplyResult&, size_t done)>& report) {
  std::vector<CApplyResult> results(inputs.size());
  // Every output is checked before any is written: none may be an input, none may be another
  // input's output, and none may already exist unless replacing was asked for.
  std::set<std::string> planned;
  std::vector<size_t> work;
  for (size_t k = 0; k < inputs.size(); ++k) {
    CApplyResult& result = results[k];
    result.index = k;
    result.input = inputs[k];
    result.outputs = OutputPaths(inputs[k], options);
    for (const std::string& output : result.outputs) {
      const bool isInput = std::any_of(inputs.begin(), inputs.end(),
                                       [&output](const std::string& input) { return SameFile(input, output); });
      std::error_code failed;
      const std::string whole = fs::weakly_canonical(output, failed).string();
      if (isInput) {
        result.problem = QuotedName(output) + " is one of the input files; inputs are never replaced.";
      } else if (!planned.insert(whole).second) {
        result.problem = QuotedName(output) + " would also be written for another input of the same name.";
      } else if (!options.overwrite && fs::exists(fs::symlink_status(output, failed))) {
        result.problem = QuotedName(output) + " exists already; --overwrite replaces it.";
      }
      if (!result.problem.empty()) break;
    }
    if (result.problem.empty()) work.push_back(k);
  }

  std::mutex reporting;
  size_t done = 0;
  auto finished = [&](const CApplyResult& result) {
    std::lock_guard<std::mutex> lock(reporting);
    ++done;
    if (report) report(result, done);
  };
  for (const CApplyResult& result : results) {
    if (!result.problem.empty()) finished(result);
  }

  // One picture per worker; the processors left over go to each worker's warp pass, so that
  // all of them are busy and none has two threads to run.
  const int workers = ChooseWorkers(work.size(), options.workers);
  const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
  const int passThreads = std::max(1, processors / workers);
  std::vector<std::unique_ptr<CApplyWorker>> perRunner(static_cast<size_t>(workers));
  threads::CWorkerPool::Shared().ForEach(work.size(), workers, [&](size_t k, int runner) {
    std::unique_ptr<CApplyWorker>& worker = perRunner[size_t(runner)];
    if (!worker) worker = std::make_unique<CApplyWorker>(deformation, options, passThreads);
    worker->Apply(results[work[k]]);
    finished(results[work[k]]);
  });
  return results;
}

}  // namespace deform
