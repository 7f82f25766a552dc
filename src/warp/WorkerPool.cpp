/*
 * Runs one shared task on a fixed set of threads. Run publishes a pointer to the task, sets
 * running to the worker count and bumps generation under the mutex. Each worker wakes on the new
 * generation, runs the task with its index outside the lock, and decrements running. The last
 * worker to finish signals finished, which releases Run.
 */
#include "warp/WorkerPool.h"

namespace warp {

CWorkerPool::CWorkerPool(int count) {
  threads.reserve(size_t(count));
  // Each thread captures its own index, which Work passes to every task it runs.
  for (int i = 0; i < count; ++i) threads.emplace_back([this, i] { Work(i); });
}

CWorkerPool::~CWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void CWorkerPool::Run(const std::function<void(int)>& work) {
  std::unique_lock<std::mutex> lock(mutex);
  task = &work;
  // With zero workers running starts at 0, so the wait below returns at once.
  running = Count();
  ++generation;
  wake.notify_all();
  // The lock is held until the wait, so no worker can finish and notify before Run is waiting.
  finished.wait(lock, [this] { return running == 0; });
  task = nullptr;
}

void CWorkerPool::Work(int index) {
  // Because seen tracks the last generation run, a spurious wake cannot run a task twice. A thread
  // that starts after Run is called still finds a new generation and runs it.
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return stopping || generation != seen; });
    if (stopping) return;
    seen = generation;
    // The reference stays valid while the task runs, because Run does not return, or clear task,
    // until running reaches 0.
    const std::function<void(int)>& work = *task;
    lock.unlock();
    work(index);
    lock.lock();
    if (--running == 0) finished.notify_one();
  }
}

}  // namespace warp
