#include "app/BatchReport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace app {

using deform::CApplyProgress;
using deform::QuotedName;

namespace {

const char* StageText(const CApplyProgress& progress) {
  switch (progress.stage) {
    case CApplyProgress::Stage::kReading: return "reading";
    case CApplyProgress::Stage::kFinalizing: return "finalizing";
    case CApplyProgress::Stage::kWriting: return progress.animation ? "encoding" : "writing";
    default: return progress.animation ? "encoded" : "written";
  }
}

// A name cut in the middle to at most width characters.
std::string Shortened(const std::string& name, size_t width) {
  if (name.size() <= width) return name;
  if (width < 5) return name.substr(0, width);
  const size_t head = (width - 3) / 2, tail = width - 3 - head;
  return name.substr(0, head) + "..." + name.substr(name.size() - tail);
}

}  // namespace

CBatchReport::CBatchReport(std::FILE* out, const std::vector<std::string>& inputs, int columns)
    : out(out),
      names(inputs),
      total(inputs.size()),
      columns(columns),
      waiting(inputs.size()),
      finished(inputs.size(), false) {
  // The elapsed time on the bars goes on counting while a long step runs.
  if (columns > 0) ticker = std::thread([this] { Tick(); });
}

CBatchReport::~CBatchReport() { End(); }

void CBatchReport::Tick() {
  std::unique_lock<std::mutex> held(lock);
  while (!ending) {
    wake.wait_for(held, std::chrono::milliseconds(500));
    if (ending) break;
    EraseBars();
    DrawBars();
    std::fflush(out);
  }
}

std::string CBatchReport::BarLine(const std::string& name, const CApplyProgress& progress, double seconds,
                                  int columns) {
  const int percent = int(std::clamp(std::floor(progress.done * 100.0), 0.0, 100.0));
  std::string stage = StageText(progress);
  if (progress.frames > 1 && progress.stage != CApplyProgress::Stage::kReading) {
    stage += " frame " + std::to_string(progress.frame) + " of " + std::to_string(progress.frames);
  }
  char tail[96];
  std::snprintf(tail, sizeof tail, " %3d%%  %s  %ds", percent, stage.c_str(), int(seconds));
  // The bar takes what the name and the tail leave of the line, between 10 and 30 cells; the
  // tail's room is fixed, so that the bar stays in place while the stage changes.
  const int tailRoom = std::max(int(std::strlen(tail)), 36);
  const int room = columns - 1 - tailRoom - 3;
  const int barWidth = std::clamp(room - 24, 10, 30);
  const int nameWidth = std::max(room - barWidth, 8);
  const int filled = int(std::lround(progress.done * barWidth));
  std::string line = Shortened(QuotedName(name), size_t(nameWidth));
  line += std::string(size_t(nameWidth) - std::min(line.size(), size_t(nameWidth)), ' ');
  line += " [" + std::string(size_t(std::clamp(filled, 0, barWidth)), '#') +
          std::string(size_t(barWidth - std::clamp(filled, 0, barWidth)), '-') + "]" + tail;
  if (columns > 1 && line.size() > size_t(columns - 1)) line.resize(size_t(columns - 1));
  return line;
}

void CBatchReport::EraseBars() {
  // Up over each bar line, clearing it; the cursor ends where the first bar was.
  for (int k = 0; k < barsShown; ++k) std::fputs("\033[A\r\033[K", out);
  barsShown = 0;
}

void CBatchReport::DrawBars() {
  if (columns <= 0 || ending) return;
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [input, picture] : running) {
    const double seconds = std::chrono::duration<double>(now - picture.started).count();
    std::fprintf(out, "%s\n", BarLine(names[input], picture.progress, seconds, columns).c_str());
    ++barsShown;
  }
}

std::string CBatchReport::Counter(size_t input) const {
  return "[" + std::to_string(input + 1) + "/" + std::to_string(total) + "] " + QuotedName(names[input]);
}

void CBatchReport::Emit(size_t input, std::string line) {
  if (input != next) {
    waiting[input].push_back(std::move(line));
    return;
  }
  EraseBars();
  std::fprintf(out, "%s\n", line.c_str());
}

void CBatchReport::Progress(size_t input, const CApplyProgress& progress) {
  std::lock_guard<std::mutex> held(lock);
  if (input >= total || finished[input]) return;
  const bool starting = running.count(input) == 0;
  Running& picture = running[input];
  if (starting) picture.started = std::chrono::steady_clock::now();
  picture.progress = progress;
  if (progress.stage == CApplyProgress::Stage::kWritten && progress.frames > 1) {
    // An animation's frames go into the one file, which is written after the last.
    Emit(input, Counter(input) + ": frame " + std::to_string(progress.frame) + " of " +
                    std::to_string(progress.frames) + (progress.animation ? " encoded for " : " -> ") +
                    QuotedName(progress.output));
  }
  EraseBars();
  DrawBars();
  std::fflush(out);
}

void CBatchReport::Finished(const deform::CApplyResult& result) {
  std::lock_guard<std::mutex> held(lock);
  const size_t input = result.index;
  if (input >= total || finished[input]) return;
  running.erase(input);
  if (result.succeeded) {
    const std::string last = QuotedName(result.outputs.back());
    const std::string frames = result.animationFrames > 1 ? ", " + std::to_string(result.animationFrames) + " frames" : "";
    Emit(input, Counter(input) + " -> " +
                    (result.outputs.size() > 1 ? std::to_string(result.outputs.size()) + " frames up to " + last
                                               : last + frames));
  } else {
    Emit(input, Counter(input) + ": failed: " + result.problem);
  }
  finished[input] = true;
  // The inputs after it that ended meanwhile have their turn now, up to the next unfinished one.
  if (input == next) {
    EraseBars();
    while (++next < total) {
      for (const std::string& line : waiting[next]) std::fprintf(out, "%s\n", line.c_str());
      std::vector<std::string>().swap(waiting[next]);
      if (!finished[next]) break;
    }
  }
  EraseBars();
  DrawBars();
  std::fflush(out);
}

void CBatchReport::End() {
  {
    std::lock_guard<std::mutex> held(lock);
    if (ending) return;
    EraseBars();
    // Lines still waiting (of inputs never finished) are not lost.
    for (; next < total; ++next) {
      for (const std::string& line : waiting[next]) std::fprintf(out, "%s\n", line.c_str());
    }
    ending = true;
    std::fflush(out);
  }
  wake.notify_all();
  if (ticker.joinable()) ticker.join();
}

}  // namespace app
