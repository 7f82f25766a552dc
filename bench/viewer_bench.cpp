// The viewer's renderer: a full render at zoom 1 of a 4000 by 3000 image beside a plain copy
// of the same plane bytes (the floor any render stands on), one pan step at zoom 4 in a
// 1600 by 1000 view, and a 48 MP photo at Fit in that view (zoom 1/6) drawn one image pixel
// per screen pixel beside the smooth view's area averages (from its reduced level, and from the
// picture's own pixels), whole and for a dragged area, and the making of the level.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <cstring>
#include <memory>
#include <string>

#include "platform/qt/QtServices.h"
#include "threads/WorkerPool.h"
#include "viewer/Renderer.h"
#include "viewer/Resources.h"
#include "viewer/ViewerDlg.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// Samples that vary across the image and stay in the byte range.
void Fill(image::CImageRecord& record) {
  for (int x = 0; x < record.width; ++x) {
    for (int y = 0; y < record.height; ++y) {
      record.red.data[x][y] = float((x * 7 + y) % 256) + 0.25f;
      record.green.data[x][y] = float((x + y * 3) % 256);
      record.blue.data[x][y] = float((x ^ y) & 255) - 0.5f;
    }
  }
}

image::CImageRecord& BigImage() {
  static image::CImageRecord record(true, kWidth, kHeight);
  static bool filled = false;
  if (!filled) {
    Fill(record);
    filled = true;
  }
  return record;
}

void BM_RenderZoom1(benchmark::State& state) {
  image::CImageRecord& record = BigImage();
  platform::CDrawContext screen(nullptr);
  for (auto _ : state) {
    const bool ok = viewer::RenderRegion(record, &screen, kWidth, kHeight, 0, 0, kWidth - 1, kHeight - 1, 0, 0,
                                         kWidth - 1, kHeight - 1);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(record.raster.Pixels());
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderZoom1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyPlaneBytes(benchmark::State& state) {
  image::CImageRecord& record = BigImage();
  static image::CImageRecord copy(true, kWidth, kHeight);
  const size_t column = sizeof(float) * kHeight;
  for (auto _ : state) {
    for (int x = 0; x < kWidth; ++x) {
      std::memcpy(copy.red.data[x], record.red.data[x], column);
      std::memcpy(copy.green.data[x], record.green.data[x], column);
      std::memcpy(copy.blue.data[x], record.blue.data[x], column);
    }
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CopyPlaneBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// One left-button pan step of one image pixel at zoom 4 in a real (offscreen) viewer window:
// the bitmap moves inside itself, four new columns are rendered and the view is painted.
void BM_PanStepZoom4(benchmark::State& state) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  static int argc = 1;
  static char name[] = "meshmorph_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
  static platform::CQtTextRenderer text;
  platform::SetTextRenderer(&text);
  platform::ConnectMessageQueue();

  viewer::CViewerDlg window(nullptr, viewer::IDD_MAIN_WINDOW, viewer::IDR_TOOLBAR, viewer::IDI_MAIN_ICON);
  window.Create();
  // A client area whose view, between toolbar and status bar, is 1600 by 1000 pixels.
  window.Frame()->resize(1600, 1000 + window.Frame()->menuBar()->height() + 80);
  QCoreApplication::processEvents();
  window.UpdateViewArea(0, 0);
  const int extra = int(window.viewArea.height) - 1000;
  window.Frame()->resize(1600, window.Frame()->height() - extra);
  QCoreApplication::processEvents();
  platform::MessageQueue().DispatchWaiting();

  image::CImageRecord& source = BigImage();
  image::CopyRecord(window.displayImage, source);
  platform::CDrawContext screen(nullptr);
  window.displayImage.raster.CreateBitmap(&screen, kWidth, kHeight);
  window.ResetView();
  window.ZoomIn();
  window.ZoomIn();
  window.ZoomIn();
  if (window.zoomLevel != 4) state.SkipWithError("zoom 4 not reached");
  state.counters["view_w"] = window.viewArea.width;
  state.counters["view_h"] = window.viewArea.height;
  int direction = 4;
  for (auto _ : state) {
    // Back and forth, so that the view never reaches the image's edge.
    window.PanBy(direction, 0);
    direction = -direction;
  }
}
BENCHMARK(BM_PanStepZoom4)->Unit(benchmark::kMillisecond)->UseRealTime();

// 48 MP at Fit in a 1600 by 1000 view: level 6, the bitmap nearest(8000 / 6) by 1000.
constexpr int kPhotoWidth = 8000, kPhotoHeight = 6000, kFitLevel = 6;
constexpr int kFitWidth = (kPhotoWidth + kFitLevel / 2) / kFitLevel, kFitHeight = kPhotoHeight / kFitLevel;

image::CImageRecord& Photo() {
  static image::CImageRecord record(true, kPhotoWidth, kPhotoHeight);
  static bool filled = false;
  if (!filled) {
    Fill(record);
    filled = true;
  }
  return record;
}

// Argument 0: one image pixel per screen pixel (the smooth view off); 1: area averages from the
// picture's reduced level, kept from the render before (as a zoom or fit draws); 2: area
// averages of the picture's own pixels.
void BM_RenderFit48MP(benchmark::State& state) {
  image::CImageRecord& record = Photo();
  platform::CDrawContext screen(nullptr);
  static viewer::CReducedLevels levels;
  const int mode = int(state.range(0));
  for (auto _ : state) {
    bool ok = false;
    if (mode == 0) {
      ok = viewer::RenderRegion(record, &screen, kFitWidth, kFitHeight, 0, 0, kPhotoWidth - 1, kPhotoHeight - 1, 0, 0,
                                kFitWidth - 1, kFitHeight - 1);
    } else if (mode == 1) {
      ok = viewer::RenderReducedAverage(record, levels, record.raster, &screen, kFitWidth, kFitHeight, 0, 0,
                                        kPhotoWidth - 1, kPhotoHeight - 1, kFitWidth, kFitHeight, 0, 0, kFitWidth - 1,
                                        kFitHeight - 1);
    } else {
      ok = viewer::RenderAreaAverage(record, record.raster, &screen, kFitWidth, kFitHeight, 0, 0, kPhotoWidth - 1,
                                     kPhotoHeight - 1, kFitWidth, kFitHeight, 0, 0, kFitWidth - 1, kFitHeight - 1);
    }
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(record.raster.Pixels());
  }
  state.counters["threads"] = threads::CWorkerPool::Shared().Count() + 1;
  state.SetLabel(mode == 0 ? "parts" : mode == 1 ? "smooth, kept level" : "smooth, picture's pixels");
}
BENCHMARK(BM_RenderFit48MP)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Making the reduced level a Fit view of the 48 MP photo is drawn from (blocks of 6), as after
// a picture changed as a whole (a load, an undo, a finalize).
void BM_ReduceLevel48MP(benchmark::State& state) {
  image::CImageRecord& record = Photo();
  const int block = viewer::CReducedLevels::BlockFor(kPhotoWidth, kPhotoHeight, kFitWidth, kFitHeight);
  for (auto _ : state) {
    viewer::CReducedLevels levels;
    benchmark::DoNotOptimize(levels.Level(record, block));
  }
  state.SetLabel("blocks of " + std::to_string(block));
}
BENCHMARK(BM_ReduceLevel48MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bitmap pixels over a 600 by 600 image area a drag changed, as the live pass redraws them.
// Argument 0: one image pixel per screen pixel; 1: the level refreshed over the area, then the
// screen pixels it reaches drawn from it; 2: area averages of the picture's own pixels.
void BM_RenderFitDirty48MP(benchmark::State& state) {
  image::CImageRecord& record = Photo();
  platform::CDrawContext screen(nullptr);
  static viewer::CReducedLevels levels;
  const int mode = int(state.range(0));
  const int left = 3000, top = 2000, right = 3599, bottom = 2599;
  const int block = mode == 1 ? viewer::CReducedLevels::BlockFor(kPhotoWidth, kPhotoHeight, kFitWidth, kFitHeight) : 1;
  const viewer::AreaSpan columns = viewer::ReducedCoveringPixels(left, right, 0, kPhotoWidth, kFitWidth, block);
  const viewer::AreaSpan rows = viewer::ReducedCoveringPixels(top, bottom, 0, kPhotoHeight, kFitHeight, block);
  if (mode == 1) levels.Level(record, block);
  for (auto _ : state) {
    bool ok = false;
    if (mode == 0) {
      ok = viewer::RenderRegion(record, &screen, kFitWidth, kFitHeight, left, top, right, bottom, columns.first,
                                rows.first, columns.last, rows.last);
    } else if (mode == 1) {
      levels.Refresh(record, left, top, right, bottom);
      ok = viewer::RenderReducedAverage(record, levels, record.raster, &screen, kFitWidth, kFitHeight, 0, 0,
                                        kPhotoWidth - 1, kPhotoHeight - 1, kFitWidth, kFitHeight, columns.first,
                                        rows.first, columns.last, rows.last);
    } else {
      ok = viewer::RenderAreaAverage(record, record.raster, &screen, kFitWidth, kFitHeight, 0, 0, kPhotoWidth - 1,
                                     kPhotoHeight - 1, kFitWidth, kFitHeight, columns.first, rows.first, columns.last,
                                     rows.last);
    }
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(record.raster.Pixels());
  }
  state.SetLabel(mode == 0 ? "parts" : mode == 1 ? "smooth, level refreshed" : "smooth, picture's pixels");
}
BENCHMARK(BM_RenderFitDirty48MP)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
