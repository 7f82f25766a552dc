#pragma once
// What meshmorph --apply prints while it works: a line for each input, in the order of the
// inputs whichever worker ends first, a line for each frame written, and, on a terminal, a
// progress bar for each picture being worked on below those lines, redrawn in place.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deform/ApplyBatch.h"

namespace app {

class CBatchReport {
 public:
  // columns: the terminal's width for the bars; 0 when out is no terminal, which gets plain
  // lines only.
  CBatchReport(std::FILE* out, const std::vector<std::string>& inputs, int columns);
  ~CBatchReport();
  CBatchReport(const CBatchReport&) = delete;
  CBatchReport& operator=(const CBatchReport&) = delete;

  void Progress(size_t input, const deform::CApplyProgress& progress);
  void Finished(const deform::CApplyResult& result);
  // Takes the bars away; every line has been printed by then.
  void End();

  // The bar line of one picture, at most columns characters wide.
  static std::string BarLine(const std::string& name, const deform::CApplyProgress& progress, double seconds,
                             int columns);

 private:
  struct Running {
    deform::CApplyProgress progress;
    std::chrono::steady_clock::time_point started;
  };
  std::string Counter(size_t input) const;
  void Emit(size_t input, std::string line);
  void EraseBars();
  void DrawBars();
  void Tick();

  std::FILE* out;
  const std::vector<std::string> names;
  const size_t total;
  const int columns;
  std::mutex lock;
  // Lines of inputs after the first unfinished one wait here until their turn.
  std::vector<std::vector<std::string>> waiting;
  std::vector<bool> finished;
  size_t next = 0;
  std::map<size_t, Running> running;
  int barsShown = 0;
  bool ending = false;
  std::condition_variable wake;
  std::thread ticker;
};

}  // namespace app
