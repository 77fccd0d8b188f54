#include "kit/base/AsioQueue.h"

#include <pthread.h>

#include <asio/posix/stream_descriptor.hpp>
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

namespace {

/// Waits for the descriptor once at a time; each wait that ends runs the handler and starts the next.
class AsioReadWatch final : public ReadWatch {
  public:
    AsioReadWatch(asio::io_context& context, int fd, Task ready)
        : state_(std::make_shared<State>(context, fd, std::move(ready))) {
        arm(state_);
    }
    ~AsioReadWatch() override {
        state_->stopped = true;
        // Gives the descriptor back without closing it; the pending wait ends as aborted.
        (void)state_->descriptor.release();
    }
    AsioReadWatch(const AsioReadWatch&) = delete;
    AsioReadWatch& operator=(const AsioReadWatch&) = delete;

  private:
    struct State {
        State(asio::io_context& context, int fd, Task handler)
            : descriptor(context, fd), ready(std::move(handler)) {}
        asio::posix::stream_descriptor descriptor;
        Task ready;
        bool stopped = false;
    };

    static void arm(const std::shared_ptr<State>& state) {
        state->descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                     [state](const std::error_code& error) {
                                         if (state->stopped || error) return;
                                         state->ready();
                                         if (!state->stopped) arm(state);
                                     });
    }

    std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<ReadWatch> AsioQueue::watchReadable(int fd, Task ready) {
    return std::make_unique<AsioReadWatch>(context_, fd, std::move(ready));
}

bool AsioQueue::isCurrent() const {
    return context_.get_executor().running_in_this_thread();
}

}  // namespace mirl
