#include "editor/ApplyBatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "editor/LatticeCells.h"
#include "editor/WarpEditorDlg.h"
#include "image/ImageRecord.h"
#include "threads/WorkerPool.h"
#include "viewer/Renderer.h"
#include "warp/ResampleEngine.h"

namespace editor {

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
    const int frames = std::max(options.frames, 1);
    const double steps = 1.0 + 2.0 * frames;
    CApplyProgress progress;
    progress.frames = frames;
    const auto tell = [&](CApplyProgress::Stage stage, int frame, double stepsDone) {
      if (!options.progress) return;
      progress.stage = stage;
      progress.frame = frame;
      progress.done = stepsDone / steps;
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
    for (int frame = 1; frame <= frames; ++frame) {
      const std::string& output = result.outputs[size_t(frame - 1)];
      tell(CApplyProgress::Stage::kFinalizing, frame, 1.0 + 2.0 * (frame - 1));
      const double t = options.frames > 0 ? double(frame) / frames : 1.0;
      LatticeRect rect;
      if (!LayDeformation(deformation, width, height, t, lattice, rect) ||
          !FinalizeRecord(engine, lattice, mode, source, display)) {
        result.problem = "There is not enough memory to finalize the picture.";
        return;
      }
      // File/Save draws the planes at zoom 1 into the loaded raster and writes that, or the
      // colours with their opacity when the picture has one.
      raster.savePixels = viewer::ColoursWithOpacity(display);
      tell(CApplyProgress::Stage::kWriting, frame, 2.0 * frame);
      if (!viewer::RenderRegion(display, &window, width, height, 0, 0, width - 1, height - 1, 0, 0, width - 1,
                                height - 1) ||
          !raster.SaveFile(output.c_str(), options.jpegQuality)) {
        result.problem =
            QuotedName(output) + ": " + (raster.problem.empty() ? "the file could not be written." : raster.problem);
        return;
      }
      progress.output = output;
      tell(CApplyProgress::Stage::kWritten, frame, 1.0 + 2.0 * frame);
    }
    result.succeeded = true;
  }

 private:
  const CDeformation& deformation;
  const CApplyOptions& options;
  int filter = 0;
  CellMode mode = CellMode::quad;
  // Only the reference new bitmaps are made compatible with; nothing draws into it.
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

std::vector<std::string> OutputPaths(const std::string& input, const CApplyOptions& options) {
  const std::string stem = fs::path(input).stem().string();
  const std::string extension = "." + FormatOf(input, options);
  const fs::path folder(options.outputDirectory);
  if (options.frames <= 0) return {(folder / (stem + extension)).string()};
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

}  // namespace editor
