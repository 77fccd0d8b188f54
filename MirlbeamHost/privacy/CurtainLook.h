#pragma once
// What every cover of the privacy curtain shows: who is using this computer, and what the person in
// front of it can do. One look per curtain; the covers come and go and draw the same look.
//
// Threads: the main thread. Observers are told after a change; setting the value a property already
// has tells nobody.

#include <functional>
#include <map>
#include <string>

namespace mirl {

class CurtainLook {
  public:
    static constexpr const char* endingText = "Locking this Mac…";
    static constexpr const char* holdingText = "Keep holding to take back this Mac…";
    static constexpr const char* blockingText =
        "To use this Mac, hold Esc or the mouse button for 3 seconds.\n"
        "It disconnects the device and locks the Mac, which opens with its password.";
    static constexpr const char* openText = "The screen is covered, but the mouse and keyboard work.";

    /// The name of the device that raised the curtain.
    const std::string& device() const { return device_; }
    /// The person's own mouse and keyboard are swallowed.
    bool isBlocking() const { return isBlocking_; }
    /// The person is holding Esc or the mouse button.
    bool isHolding() const { return isHolding_; }
    /// This computer was taken back and is being locked.
    bool isEnding() const { return isEnding_; }

    void setDevice(std::string device) { change(device_, std::move(device)); }
    void setBlocking(bool blocking) { change(isBlocking_, blocking); }
    void setHolding(bool holding) { change(isHolding_, holding); }
    void setEnding(bool ending) { change(isEnding_, ending); }

    /// "In use from " and the device's name.
    std::string heading() const { return "In use from " + device_; }
    /// The line under the heading: the first of ending, holding, blocking and open that holds.
    std::string message() const {
        if (isEnding_) return endingText;
        if (isHolding_) return holdingText;
        if (isBlocking_) return blockingText;
        return openText;
    }

    int observe(std::function<void()> changed) {
        observers_.emplace(++lastObserver_, std::move(changed));
        return lastObserver_;
    }
    void unobserve(int observer) { observers_.erase(observer); }

  private:
    template <class T>
    void change(T& stored, T value) {
        if (stored == value) return;
        stored = std::move(value);
        // An observer may leave while it is told.
        auto observers = observers_;
        for (auto& [id, changed] : observers) changed();
    }

    std::string device_;
    bool isBlocking_ = true;
    bool isHolding_ = false;
    bool isEnding_ = false;
    std::map<int, std::function<void()>> observers_;
    int lastObserver_ = 0;
};

}  // namespace mirl
