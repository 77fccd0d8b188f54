#pragma once
// The network path for the viewer's rules: a test says when it changes; the news arrives on the
// queue given to `start`.

#include <functional>
#include <utility>

#include "platform/NetworkPath.h"

namespace mirl::test {

class FakeNetworkPath final : public platform::NetworkPath {
  public:
    void start(Queue& queue, std::function<void(bool isUsable)> onChange) override {
        ++starts;
        queue_ = &queue;
        onChange_ = std::move(onChange);
    }

    /// Posts the new state to the watch's queue; nothing before `start`.
    void report(bool isUsable) {
        if (!queue_ || !onChange_) return;
        queue_->async([onChange = onChange_, isUsable] { onChange(isUsable); });
    }

    int starts = 0;

  private:
    Queue* queue_ = nullptr;
    std::function<void(bool)> onChange_;
};

}  // namespace mirl::test
