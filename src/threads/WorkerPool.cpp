#include "threads/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>

namespace threads {

// One call of ForEach or RunWhile; it lives on the caller's stack until every task of it that a
// thread started has ended.
struct CWorkerPool::Group {
  const std::function<void(size_t, int)>* work = nullptr;
  size_t items = 0;
  std::atomic<size_t> next{0};
  // Guarded by the pool's mutex: the tasks of this group that threads are running, and whether
  // a thread has started one.
  int running = 0;
  bool started = false;
  std::condition_variable ended;
  std::mutex errorMutex;
  std::exception_ptr error;
};

CWorkerPool::CWorkerPool(int count) {
  // A thread the system will not start leaves its share to the callers, who run whatever no
  // thread takes up.
  try {
    threads.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) threads.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  std::lock_guard<std::mutex> lock(mutex);
  idle = Count();
}

CWorkerPool::~CWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  for (std::thread& thread : threads) thread.join();
}

CWorkerPool& CWorkerPool::Shared() {
  static CWorkerPool pool(int(std::max(2u, std::thread::hardware_concurrency())) - 1);
  return pool;
}

void CWorkerPool::RunItems(Group& group, int runner) {
  try {
    for (size_t k = group.next++; k < group.items; k = group.next++) (*group.work)(k, runner);
  } catch (...) {
    std::lock_guard<std::mutex> lock(group.errorMutex);
    if (!group.error) group.error = std::current_exception();
    group.next = group.items;
  }
}

void CWorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [this] { return stopping || !queue.empty(); });
    if (stopping) return;
    const Task task = queue.front();
    queue.pop_front();
    Group& group = *task.group;
    ++group.running;
    group.started = true;
    --idle;
    lock.unlock();
    RunItems(group, task.runner);
    lock.lock();
    ++idle;
    // Told under the lock: once it is released the caller may return and the group be gone.
    if (--group.running == 0) group.ended.notify_all();
  }
}

void CWorkerPool::Finish(Group& group, std::unique_lock<std::mutex>& lock) {
  queue.erase(std::remove_if(queue.begin(), queue.end(), [&group](const Task& task) { return task.group == &group; }),
              queue.end());
  group.ended.wait(lock, [&group] { return group.running == 0; });
}

void CWorkerPool::ForEach(size_t items, int runners, const std::function<void(size_t item, int runner)>& work) {
  if (items == 0) return;
  if (runners < 2 || items == 1) {
    for (size_t k = 0; k < items; ++k) work(k, 0);
    return;
  }
  Group group;
  group.work = &work;
  group.items = items;
  const int helpers = int(std::min<size_t>(size_t(runners - 1), items - 1));
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (int runner = 1; runner <= helpers; ++runner) queue.push_back({&group, runner});
  }
  if (helpers == 1)
    wake.notify_one();
  else
    wake.notify_all();
  RunItems(group, 0);
  {
    std::unique_lock<std::mutex> lock(mutex);
    Finish(group, lock);
  }
  if (group.error) std::rethrow_exception(group.error);
}

void CWorkerPool::RunWhile(const std::function<void()>& task, const std::function<void()>& whileWaiting,
                           std::chrono::milliseconds interval) {
  const std::function<void(size_t, int)> once = [&task](size_t, int) { task(); };
  Group group;
  group.work = &once;
  group.items = 1;
  {
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back({&group, 1});
  }
  wake.notify_one();
  // The task refers to the caller's frame, so it is waited for even when whileWaiting throws.
  std::exception_ptr waitingError;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    lock.unlock();
    if (!waitingError) {
      try {
        whileWaiting();
      } catch (...) {
        waitingError = std::current_exception();
      }
    }
    lock.lock();
    const bool done = group.ended.wait_for(lock, interval, [&group] { return group.started && group.running == 0; });
    if (done) break;
    if (group.started) continue;
    // The idle threads take the queue from its front; when none is left for the task, the
    // threads are busy with other work, and waiting for one could take as long as that work.
    const auto ahead = std::find_if(queue.begin(), queue.end(), [&group](const Task& t) { return t.group == &group; });
    if (ahead - queue.begin() < idle) continue;
    Finish(group, lock);
    lock.unlock();
    RunItems(group, 0);
    lock.lock();
    break;
  }
  lock.unlock();
  if (group.error) std::rethrow_exception(group.error);
  if (waitingError) std::rethrow_exception(waitingError);
}

}  // namespace threads
