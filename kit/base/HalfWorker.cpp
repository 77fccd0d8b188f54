#include "kit/base/HalfWorker.h"

namespace mirl {

HalfWorker::HalfWorker() : thread_([this] { run(); }) {}

HalfWorker::~HalfWorker() {
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HalfWorker::split(const std::function<void()>& here, const std::function<void()>& there) {
    {
        std::lock_guard hold(lock_);
        task_ = &there;
    }
    changed_.notify_all();
    here();
    std::unique_lock hold(lock_);
    changed_.wait(hold, [this] { return task_ == nullptr; });
}

void HalfWorker::run() {
    std::unique_lock hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return task_ != nullptr || stopping_; });
        if (stopping_) return;
        const auto& task = *task_;
        hold.unlock();
        task();
        hold.lock();
        task_ = nullptr;
        changed_.notify_all();
    }
}

}  // namespace mirl
