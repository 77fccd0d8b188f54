#include "kit/base/AsioQueue.h"

#include <pthread.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <future>

namespace mirl {

AsioQueue::AsioQueue(std::string name)
    : name_(std::move(name)), work_(asio::make_work_guard(context_)), thread_([this] {
          auto threadName = name_.size() > 15 ? name_.substr(name_.size() - 15) : name_;
          pthread_setname_np(pthread_self(), threadName.c_str());
          context_.run();
      }) {}

AsioQueue::~AsioQueue() {
    stop();
}

void AsioQueue::stop() {
    stopped_ = true;
    work_.reset();
    context_.stop();
    if (thread_.joinable()) thread_.join();
}

void AsioQueue::async(Task task) {
    asio::post(context_, std::move(task));
}

void AsioQueue::after(Duration delay, Task task) {
    auto timer = std::make_shared<asio::steady_timer>(context_, delay);
    timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
        if (!error) task();
    });
}

void AsioQueue::sync(Task task) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    async([task = std::move(task), done] {
        task();
        done->set_value();
    });
    // A queue that stops drops the task; its caller must not wait for ever.
    while (finished.wait_for(stopCheckInterval) != std::future_status::ready)
        if (stopped_) return;
}

bool AsioQueue::isCurrent() const {
    return context_.get_executor().running_in_this_thread();
}

}  // namespace mirl
