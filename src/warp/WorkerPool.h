#pragma once
// A fixed set of threads that run one task together: the caller hands every worker the same
// task, each runs it with its own index, and the caller waits until all have returned. The
// threads start once and sleep between tasks.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace warp {

class CWorkerPool {
 public:
  explicit CWorkerPool(int count);
  ~CWorkerPool();
  CWorkerPool(const CWorkerPool&) = delete;
  CWorkerPool& operator=(const CWorkerPool&) = delete;

  int Count() const { return int(threads.size()); }

  // Runs task(0) .. task(Count() - 1), one on each worker, and returns when all have finished.
  // One task at a time: the caller must not call Run again from inside a task.
  void Run(const std::function<void(int worker)>& task);

 private:
  void Work(int index);

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  const std::function<void(int)>* task = nullptr;
  uint64_t generation = 0;
  int running = 0;
  bool stopping = false;
  std::vector<std::thread> threads;
};

}  // namespace warp
