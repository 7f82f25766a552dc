#pragma once
// The process's worker threads. Work that can be split is handed to ForEach as numbered items;
// the calling thread takes part, and the pool's threads join in as they are free, so a call made
// from inside another (a batch's picture running its warp pass) cannot wait on itself. Each item
// runs once and the caller decides what an item is, so a result that does not depend on which
// thread ran an item is the same at every thread count.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace threads {

class CWorkerPool {
 public:
  // A pool of count threads besides its callers', started at once.
  explicit CWorkerPool(int count);
  ~CWorkerPool();
  CWorkerPool(const CWorkerPool&) = delete;
  CWorkerPool& operator=(const CWorkerPool&) = delete;

  // The one pool of the process: a thread for each processor but the caller's, at least one.
  // Started at its first use.
  static CWorkerPool& Shared();

  int Count() const { return int(threads.size()); }

  // Calls work(item, runner) once for every item of 0 .. items - 1 and returns when all have
  // ended. At most runners calls run at once: the calling thread is runner 0 and the pool's
  // free threads take the runners 1 .. runners - 1. Items are handed out in increasing order
  // as runners come free; a runner number is held by one thread at a time, so work may keep
  // scratch per runner. When the pool's threads are busy the caller runs the items itself.
  // The first exception work throws is thrown here once every running call has ended; the
  // items not yet handed out by then are skipped.
  void ForEach(size_t items, int runners, const std::function<void(size_t item, int runner)>& work);

  // Runs task on one of the pool's threads while the calling thread calls whileWaiting, at once
  // and then every interval, until the task has ended. When every thread of the pool is busy
  // with other work, the caller runs the task itself instead of waiting for one. An exception
  // thrown by the task, or else by whileWaiting, is thrown here once the task has ended.
  void RunWhile(const std::function<void()>& task, const std::function<void()>& whileWaiting,
                std::chrono::milliseconds interval);

 private:
  struct Group;
  struct Task {
    Group* group;
    int runner;
  };

  void Work();
  static void RunItems(Group& group, int runner);
  // Takes the group's tasks no thread has started off the queue and waits for the started ones.
  void Finish(Group& group, std::unique_lock<std::mutex>& lock);

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> queue;
  int idle = 0;  // threads not running a task
  bool stopping = false;
  std::vector<std::thread> threads;
};

// Where range k of parts consecutive ranges that together cover 0 .. count - 1 starts; range
// k ends where range k + 1 starts. The ranges differ in length by one at most.
inline int64_t RangeStart(int64_t count, int64_t parts, int64_t k) { return count * k / parts; }

}  // namespace threads
