// The editor's hot paths on a 4000 by 3000 photo-like image in a 1600 by 1000 view at the zoom
// that fits it (1/3), in a real (offscreen) editor window driven by mouse events: one drag step
// (points, live warp pass, dirty render, paint and overlay into the window surface, Qt's own
// flush) with the default settings and with every cell moving, and the finalize that follows,
// also with the messages it dispatches going through Qt's own event loop; and the peak resident
// size of a whole session and the start to the window and to the photo, each measured in a
// fresh process of this program.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "QtTestSupport.h"
#include "editor/WarpEditorDlg.h"
#include "platform/qt/QtServices.h"
#include "platform/testing/RecordingServices.h"
#include "viewer/Resources.h"

namespace {

constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;
// The photo sizes the drag benchmarks take as their argument, in megapixels, all 4:3.
struct PhotoSize {
  int width, height;
};
PhotoSize PhotoOf(int64_t megapixels) {
  switch (megapixels) {
    case 48: return {8000, 6000};
    case 100: return {11548, 8660};
    default: return {kPhotoWidth, kPhotoHeight};
  }
}
constexpr int kMoves = 60, kDragPixels = 300;

// Gradients, a soft texture and a little noise, written as a 24-bit BMP.
std::string WritePhotoBmp(PhotoSize size = {kPhotoWidth, kPhotoHeight}) {
  static std::string folderPath;
  if (folderPath.empty()) {
    char pattern[] = "/tmp/meshmorph-editor-bench-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    folderPath = folder ? folder : "/tmp";
  }
  const std::string path =
      folderPath + "/photo-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".bmp";
  if (std::filesystem::exists(path)) return path;
  const int kPhotoWidth = size.width, kPhotoHeight = size.height;
  uint32_t noise = 12345;
  qttest::WriteBmp(path, kPhotoWidth, kPhotoHeight, [&](int x, int y) {
    noise = noise * 1664525u + 1013904223u;
    const int jitter = int(noise >> 28) - 8;
    const int texture = int(40 * std::sin(x * 0.05) * std::cos(y * 0.03));
    return qttest::Rgb{std::clamp(x * 255 / kPhotoWidth + texture + jitter, 0, 255),
                       std::clamp(y * 255 / kPhotoHeight - texture + jitter, 0, 255),
                       std::clamp(128 + (x - y) / 64 + jitter, 0, 255)};
  });
  return path;
}

// The processor time of the whole process so far (all threads), in milliseconds.
double ProcessCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void Settle() {
  QCoreApplication::processEvents();
  platform::MessageQueue().DispatchWaiting();
}

// An editor with the photo loaded through File/Load and zoomed out until it fits the view.
struct CEditorBench {
  explicit CEditorBench(PhotoSize size = {kPhotoWidth, kPhotoHeight}) : size(size) {
    qttest::EnsureQt("meshmorph_bench");
    window = std::make_unique<editor::CWarpEditorDlg>(nullptr);
    window->Create();
    // A client area whose view, between toolbar and status bar, is 1600 by 1000 pixels.
    window->Frame()->resize(1600, 1000 + window->Frame()->menuBar()->height() + 80);
    Settle();
    window->UpdateViewArea(0, 0);
    window->Frame()->resize(1600, window->Frame()->height() - (int(window->viewArea.height) - 1000));
    Settle();
    services.QueueDialogAnswer(WritePhotoBmp(size));
    window->PostMessage(platform::WM_COMMAND, viewer::ID_FILE_LOAD);
    Settle();
    while (window->ImageShown() && (window->screenRect.width > window->viewArea.width ||
                                    window->screenRect.height > window->viewArea.height)) {
      if (!window->ZoomOut()) break;
    }
    Settle();
  }
  bool Ready() const { return window->displayImage.width == size.width && window->nodes; }
  QWidget* Client() const { return window->ClientWidget(); }
  void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
    QMouseEvent event(type, at, Client()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(Client(), &event);
  }
  QPoint LatticeMiddle() const {
    const deform::LatticeRect& r = window->latticeRect;
    int x = 0, y = 0;
    window->ImageToScreen(window->sourceRect, window->screenRect, (r.left + r.right) / 2, (r.top + r.bottom) / 2, x, y);
    return {x, y};
  }
  // One drag of 60 moves over 300 client pixels; the time of each move in milliseconds, and of
  // the press and the release when asked.
  void Drag(std::vector<double>* times, std::vector<double>* pressTimes = nullptr,
            std::vector<double>* releaseTimes = nullptr, double* movesCpuMs = nullptr) {
    const auto since = [](std::chrono::steady_clock::time_point start) {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const QPoint press = LatticeMiddle();
    auto start = std::chrono::steady_clock::now();
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, press);
    Settle();
    if (pressTimes) pressTimes->push_back(since(start));
    const double cpuBefore = ProcessCpuMs();
    for (int k = 1; k <= kMoves; ++k) {
      const QPoint at = press + QPoint(kDragPixels * k / kMoves, kDragPixels * k / (3 * kMoves));
      const auto start = std::chrono::steady_clock::now();
      Mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, at);
      Settle();
      const auto end = std::chrono::steady_clock::now();
      if (times) times->push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    if (movesCpuMs) *movesCpuMs = (ProcessCpuMs() - cpuBefore) / kMoves;
    start = std::chrono::steady_clock::now();
    releaseBegan = start;
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, press + QPoint(kDragPixels, kDragPixels / 3));
    Settle();
    releaseEnded = std::chrono::steady_clock::now();
    if (releaseTimes) releaseTimes->push_back(since(start));
  }
  std::chrono::steady_clock::time_point releaseBegan, releaseEnded;
  void Reset() {
    window->PostMessage(platform::WM_COMMAND, viewer::ID_RESET_IMAGE);
    Settle();
  }

  PhotoSize size;
  platform::CRecordingServices services;
  std::unique_ptr<editor::CWarpEditorDlg> window;
};

void Percentiles(benchmark::State& state, std::vector<double> times) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["p95_ms"] = times[std::min(times.size() - 1, size_t(std::ceil(times.size() * 0.95)) - 1)];
  state.counters["max_ms"] = times.back();
}

// Drags on a photo of state.range(0) megapixels at the zoom that fits it, the warp pass on
// `threads` threads (0: one per hardware thread, as the program runs it). Beside the moves'
// times: the press and the release as the window lives them (the longest stretch without a
// message let through, the release's completion letting them through between its slices) and
// in all, and the processor time per move of every thread.
void DragSteps(benchmark::State& state, double localness, int threads = 0) {
  CEditorBench bench(PhotoOf(state.range(0)));
  if (!bench.Ready()) {
    state.SkipWithError("the photo could not be loaded");
    return;
  }
  bench.window->settings.localness = localness;
  bench.window->engine.SetThreadCount(threads);
  state.counters["threads"] = bench.window->engine.ThreadCount();
  state.counters["zoom_level"] = bench.window->zoomLevel;
  state.counters["megapixels"] = double(bench.size.width) * bench.size.height / 1e6;
  std::vector<double> times, presses, releases, releaseWindow, moveCpu;
  std::vector<std::chrono::steady_clock::time_point> pumps;
  bench.services.onPump = [&pumps] { pumps.push_back(std::chrono::steady_clock::now()); };
  for (auto _ : state) {
    pumps.clear();
    double cpuPerMove = 0.0;
    bench.Drag(&times, &presses, &releases, &cpuPerMove);
    moveCpu.push_back(cpuPerMove);
    // The release's longest stretch without a message let through, from the button's release
    // to the window at rest again: the pumps split it.
    std::vector<std::chrono::steady_clock::time_point> ends{bench.releaseBegan};
    for (const auto& pump : pumps) {
      if (pump > bench.releaseBegan && pump < bench.releaseEnded) ends.push_back(pump);
    }
    ends.push_back(bench.releaseEnded);
    double longest = 0.0;
    for (size_t k = 1; k < ends.size(); ++k) {
      longest = std::max(longest, std::chrono::duration<double, std::milli>(ends[k] - ends[k - 1]).count());
    }
    releaseWindow.push_back(longest);
    state.PauseTiming();
    bench.Reset();
    state.ResumeTiming();
  }
  bench.services.onPump = nullptr;
  Percentiles(state, times);
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  // The button's two ends: what the press sets aside for Undo, and what the release completes
  // and records.
  state.counters["press_ms"] = median(presses);
  state.counters["release_ms"] = median(releases);
  state.counters["release_window_ms"] = median(releaseWindow);
  state.counters["release_pumps"] = double(pumps.size());
  state.counters["move_cpu_ms"] = median(moveCpu);
}

// The default settings: the cells near the press move.
void BM_DragStep(benchmark::State& state) { DragSteps(state, 0.0004); }
BENCHMARK(BM_DragStep)->Arg(12)->Arg(48)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
// The same in one thread, on 12 megapixels.
void BM_DragStepOneThread(benchmark::State& state) { DragSteps(state, 0.0004, 1); }
BENCHMARK(BM_DragStepOneThread)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
// A localness of 0 gives every point inside the border the same weight: every cell moves.
void BM_DragStepAllCells(benchmark::State& state) { DragSteps(state, 0.0); }
BENCHMARK(BM_DragStepAllCells)->Arg(12)->Arg(48)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
void BM_DragStepAllCellsOneThread(benchmark::State& state) { DragSteps(state, 0.0, 1); }
BENCHMARK(BM_DragStepAllCellsOneThread)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_FinalizeAfterDrag(benchmark::State& state) {
  CEditorBench bench;
  if (!bench.Ready()) {
    state.SkipWithError("the photo could not be loaded");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    bench.Reset();
    bench.Drag(nullptr);
    state.ResumeTiming();
    bench.window->PostMessage(platform::WM_COMMAND, viewer::ID_FINALIZE);
    Settle();
  }
  state.counters["finalized"] = bench.window->finalized;
}
BENCHMARK(BM_FinalizeAfterDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Qt's services with its real message pump; the notices a finalize ends with are not shown,
// since a modal box would wait for a person.
class CEventLoopServices : public platform::CQtServices {
 public:
  void MessageBox(const std::string&, const std::string&) override {}
};

// A finalize after the same drag, every message it dispatches collected from Qt's event loop.
void FinalizeInProgram(benchmark::State& state, bool triangles) {
  CEditorBench bench;
  if (!bench.Ready()) {
    state.SkipWithError("the photo could not be loaded");
    return;
  }
  const deform::CellMode mode = triangles ? deform::CellMode::triangle : deform::CellMode::quad;
  if (bench.window->cellMode != mode) {
    bench.window->PostMessage(platform::WM_COMMAND, viewer::ID_TRIANGLE_MODE);
    Settle();
  }
  if (bench.window->cellMode != mode) {
    state.SkipWithError("the mode could not be set");
    return;
  }
  CEventLoopServices eventLoop;
  for (auto _ : state) {
    state.PauseTiming();
    platform::SetServices(&bench.services);
    bench.Reset();
    bench.Drag(nullptr);
    platform::SetServices(&eventLoop);
    state.ResumeTiming();
    bench.window->PostMessage(platform::WM_COMMAND, viewer::ID_FINALIZE);
    Settle();
  }
  platform::SetServices(&bench.services);
  state.counters["finalized"] = bench.window->finalized;
}
BENCHMARK_CAPTURE(FinalizeInProgram, quad, false)->Name("BM_FinalizeInProgram/quad")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(FinalizeInProgram, triangle, true)->Name("BM_FinalizeInProgram/triangle")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Runs this program afresh with the child variable set and reads the figures it prints.
bool RunChild(benchmark::State& state, const std::string& assignment, const std::string& filter, const char* tag,
              const char* unit, int expected) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string command =
      assignment + " QT_QPA_PLATFORM=offscreen '" + self + "' --benchmark_filter='" + filter + "'";
  FILE* child = ::popen(command.c_str(), "r");
  if (!child) return false;
  char name[32];
  double value = 0;
  int read = 0;
  const std::string pattern = std::string(" ") + tag + " %31s %lf";
  while (std::fscanf(child, pattern.c_str(), name, &value) == 2) {
    state.counters[std::string(name) + unit] = value;
    ++read;
  }
  return ::pclose(child) == 0 && read == expected;
}

// The process's peak resident size so far, in megabytes (VmHWM; 0 where /proc is missing).
double PeakResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

constexpr const char* kSessionChildVariable = "MESHMORPH_SESSION_CHILD";

// Load, drag, finalize, undo and save as PNG, printing the peak after each step; the program
// then ends, so that the high-water mark of the next measurement is its own.
[[noreturn]] void RunSessionAndExit() {
  CEditorBench bench;
  std::printf("session load %.1f\n", PeakResidentMb());
  if (!bench.Ready()) std::_Exit(2);
  bench.Drag(nullptr);
  std::printf("session drag %.1f\n", PeakResidentMb());
  bench.window->PostMessage(platform::WM_COMMAND, viewer::ID_FINALIZE);
  Settle();
  if (!bench.window->finalized) std::_Exit(3);
  std::printf("session finalize %.1f\n", PeakResidentMb());
  bench.window->PostMessage(platform::WM_COMMAND, viewer::ID_UNDO);
  Settle();
  std::printf("session undo %.1f\n", PeakResidentMb());
  const std::string saved = std::filesystem::path(WritePhotoBmp()).parent_path() / "session.png";
  bench.services.QueueDialogAnswer(saved);
  bench.window->PostMessage(platform::WM_COMMAND, viewer::ID_FILE_SAVE);
  Settle();
  if (!std::filesystem::exists(saved)) std::_Exit(4);
  std::filesystem::remove(saved);
  std::printf("session save %.1f\n", PeakResidentMb());
  std::fflush(stdout);
  std::_Exit(0);
}

// The whole session's peak resident size (peak_mb) and the peak after each of its steps, each
// iteration a fresh run of this program that does the session alone.
void BM_SessionPeakMemory(benchmark::State& state) {
  if (std::getenv(kSessionChildVariable)) RunSessionAndExit();
  WritePhotoBmp();
  for (auto _ : state) {
    if (!RunChild(state, std::string(kSessionChildVariable) + "=1", "^BM_SessionPeakMemory/", "session", "_mb", 5)) {
      state.SkipWithError("the session did not run to its end");
      return;
    }
    state.counters["peak_mb"] = state.counters["save_mb"];
  }
}
BENCHMARK(BM_SessionPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Milliseconds on the clock that every process of the machine shares.
double MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1000.0 + now.tv_nsec * 1e-6;
}

constexpr const char* kStartChildVariable = "MESHMORPH_START_CHILD";

// Notes when Qt first paints a widget, which puts the window on the screen, and when it first
// paints it with a picture loaded.
class CPaintWatch : public QObject {
 public:
  explicit CPaintWatch(const bool& loaded) : loaded(loaded) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    if (firstPaint == 0) firstPaint = MonotonicMs();
    if (loaded && photoPaint == 0) photoPaint = MonotonicMs();
    return false;
  }
  const bool& loaded;
  double firstPaint = 0, photoPaint = 0;
};

// Opens the main window as the program does, with the photo as its command-line file when
// given one, and prints the clock at the window's first paint and the time from there to the
// first paint that shows the photo.
[[noreturn]] void RunStartAndExit(const std::string& photo) {
  qttest::EnsureQt("meshmorph_bench");
  platform::CRecordingServices services;
  editor::CWarpEditorDlg window(nullptr);
  window.openAtStart = photo;
  CPaintWatch watch(window.displayImage.valid);
  if (!window.Create()) std::_Exit(2);
  window.ClientWidget()->installEventFilter(&watch);
  const double limit = MonotonicMs() + 20000.0;
  while ((watch.firstPaint == 0 || (!photo.empty() && watch.photoPaint == 0)) && MonotonicMs() < limit) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  if (watch.firstPaint == 0 || (!photo.empty() && watch.photoPaint == 0)) std::_Exit(3);
  std::printf("start window %.3f\n", watch.firstPaint);
  if (!photo.empty()) std::printf("start photo %.1f\n", watch.photoPaint - watch.firstPaint);
  std::fflush(stdout);
  std::_Exit(0);
}

// From the start of the program to its main window on the screen (window_ms), and with a
// 12 MP photo as the command-line file from there to the photo on the screen (photo_ms):
// the window as the program opens it, in a fresh offscreen process for each measurement,
// timed from just before this program starts it.
void StartToWindow(benchmark::State& state, bool withPhoto) {
  if (const char* child = std::getenv(kStartChildVariable)) RunStartAndExit(withPhoto ? child : "");
  const std::string photo = WritePhotoBmp();
  {
    std::ifstream warm(photo, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(warm)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.data());
  }
  for (auto _ : state) {
    const double started = MonotonicMs();
    if (!RunChild(state, std::string(kStartChildVariable) + "='" + photo + "'",
                  withPhoto ? "^BM_StartToWindow/photo" : "^BM_StartToWindow/empty", "start", "_ms",
                  withPhoto ? 2 : 1)) {
      state.SkipWithError("the start did not run to its end");
      return;
    }
    state.counters["window_ms"] = state.counters["window_ms"] - started;
  }
}
BENCHMARK_CAPTURE(StartToWindow, empty, false)->Name("BM_StartToWindow/empty")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(StartToWindow, photo, true)->Name("BM_StartToWindow/photo")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What building the finalized picture beside the display costs over writing into the display
// in place: a fresh full-size picture and the copy of the source into it.
void BM_FinalizeSidePicture(benchmark::State& state) {
  image::CImageRecord source(true, kPhotoWidth, kPhotoHeight);
  for (auto _ : state) {
    image::CImageRecord side(false, 0, 0);
    image::CopyRecord(side, source);
    benchmark::DoNotOptimize(side.red.data);
  }
}
BENCHMARK(BM_FinalizeSidePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyIntoExistingPicture(benchmark::State& state) {
  image::CImageRecord source(true, kPhotoWidth, kPhotoHeight);
  image::CImageRecord target(true, kPhotoWidth, kPhotoHeight);
  for (auto _ : state) {
    image::CopyRecord(target, source);
    benchmark::DoNotOptimize(target.red.data);
  }
}
BENCHMARK(BM_CopyIntoExistingPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
