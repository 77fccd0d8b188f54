#pragma once
// The person's mouse and keyboard as a test plays them: `person` reports what they did, as the real
// grab's thread would, and the grab can be told to fail or to only watch.

#include <optional>

#include "platform/InputGrab.h"

namespace mirl::test {

class FakeInputGrab final : public platform::InputGrab {
  public:
    /// What `start` can have: as asked, only watching, or nothing.
    enum class Can : std::uint8_t { everything, onlyWatch, nothing };
    Can can = Can::everything;

    std::optional<Mode> running;
    int starts = 0;
    int releases = 0;

    std::optional<Mode> start(Mode mode, OnInput onInput) override {
        stop();
        ++starts;
        if (can == Can::nothing) return std::nullopt;
        running = can == Can::onlyWatch ? Mode::watch : mode;
        onInput_ = std::move(onInput);
        return running;
    }
    void release() override {
        ++releases;
        if (running) running = Mode::watch;
    }
    void stop() override {
        running.reset();
        onInput_ = nullptr;
    }

    /// Reported only while the grab runs, as the real one does.
    void person(platform::LocalInput input) const {
        if (onInput_) onInput_(input);
    }

  private:
    OnInput onInput_;
};

}  // namespace mirl::test
