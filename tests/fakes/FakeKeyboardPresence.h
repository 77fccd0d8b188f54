#pragma once
// Hardware keyboards for the viewer's rules: a test plugs one in or pulls it out, and the watcher is
// called at once, as the main thread would call it.

#include <functional>
#include <utility>

#include "platform/KeyboardPresence.h"

namespace mirl::test {

class FakeKeyboardPresence final : public platform::KeyboardPresence {
  public:
    explicit FakeKeyboardPresence(bool present = false) : present_(present) {}

    bool hasKeyboard() override { return present_; }
    void watch(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

    /// A keyboard comes or goes; the watcher hears of it only when that changes the answer.
    void set(bool present) {
        if (present == present_) return;
        present_ = present;
        if (onChange_) onChange_();
    }

  private:
    bool present_;
    std::function<void()> onChange_;
};

}  // namespace mirl::test
