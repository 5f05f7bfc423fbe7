#pragma once

// Work that waits on the system (making files durable) on threads of its
// own, so that the threads that compute go on meanwhile.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stormfit::batch {

class BackgroundWork {
 public:
  // At most `most_threads` threads, started as work waits for them.
  explicit BackgroundWork(unsigned most_threads);
  ~BackgroundWork();  // join()
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // Queues `work`, oldest first; starts a thread when none is free.
  void submit(std::function<void()> work);
  // Runs everything submitted, then ends the threads. Nothing may be
  // submitted afterwards.
  void join();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  unsigned most_threads_;
  size_t free_threads_ = 0;
  bool closing_ = false;
};

}  // namespace stormfit::batch
