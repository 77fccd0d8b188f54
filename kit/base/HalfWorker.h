#pragma once
// A second thread for work that splits into two independent halves, such as the rows of a picture:
// the caller runs one half while this thread runs the other, so that the whole takes about half as
// long on a machine with a core to spare.
//
// Threads: `split` is called from one thread at a time, and blocks until both halves are done. The
// worker thread is the object's own; it sleeps between splits and ends with the object.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace mirl {

class HalfWorker {
  public:
    HalfWorker();
    ~HalfWorker();
    HalfWorker(const HalfWorker&) = delete;
    HalfWorker& operator=(const HalfWorker&) = delete;

    /// Runs `here` on the calling thread and `there` on the worker, at the same time.
    void split(const std::function<void()>& here, const std::function<void()>& there);

  private:
    void run();

    std::mutex lock_;
    std::condition_variable changed_;
    const std::function<void()>* task_ = nullptr;  ///< Under `lock_`: the half the worker is given.
    bool stopping_ = false;                        ///< Under `lock_`.
    std::thread thread_;
};

}  // namespace mirl
