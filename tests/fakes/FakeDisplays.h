#pragma once
// Screens for the host's rules: real ones with bounds, a vendor and a gamma ramp, and the extra
// screen, which comes online after a number of looks (or never) at the main screen's bottom-right
// corner. It records what it was asked.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Displays.h"

namespace mirl::test {

class FakeDisplays final : public platform::Displays {
  public:
    struct Screen {
        Rect bounds{};
        std::uint32_t vendor = 0;
        std::optional<platform::GammaRamp> ramp{};
        bool active = true;
        double pixelsPerPoint = 1;
    };

    FakeDisplays() { screens[1] = Screen{Rect{0, 0, 1920, 1080}}; }

    /// A ramp whose last entries are these.
    static platform::GammaRamp rampEndingAt(float red, float green, float blue, std::size_t entries = 4) {
        auto channel = [&](float last) {
            std::vector<float> values(entries);
            for (std::size_t i = 0; i < entries; ++i) values[i] = last * float(i) / float(entries - 1);
            return values;
        };
        return {channel(red), channel(green), channel(blue)};
    }

    std::vector<platform::DisplayID> online() override {
        std::vector<platform::DisplayID> ids;
        for (const auto& [id, screen] : screens) ids.push_back(id);
        return ids;
    }
    std::optional<platform::DisplayID> mainDisplay() override {
        if (screens.empty()) return std::nullopt;
        return screens.begin()->first;
    }
    std::uint32_t vendor(platform::DisplayID id) override {
        return screens.contains(id) ? screens[id].vendor : 0;
    }
    bool isActive(platform::DisplayID id) override {
        if (id == virtualID && screens.contains(id)) {
            ++looks;
            screens[id].active = onlineAfterLooks >= 0 && looks >= onlineAfterLooks;
        }
        return screens.contains(id) && screens[id].active;
    }
    std::optional<Rect> bounds(platform::DisplayID id) override {
        if (!screens.contains(id)) return std::nullopt;
        if (id == virtualID && emptyVirtualBounds) return Rect{};
        return screens[id].bounds;
    }
    double pixelsPerPoint(platform::DisplayID id) override {
        return screens.contains(id) ? screens[id].pixelsPerPoint : 1;
    }

    bool canAddVirtual() override { return canAdd; }
    std::unique_ptr<platform::VirtualDisplay> addVirtual(const platform::VirtualDisplaySpec& spec) override {
        added.push_back(spec);
        if (!addSucceeds) return nullptr;
        auto main = screens.begin()->second.bounds;
        screens[virtualID] = Screen{Rect{main.maxX(), main.maxY(), double(spec.width), double(spec.height)},
                                    spec.vendor, std::nullopt, false, screens.begin()->second.pixelsPerPoint};
        looks = 0;
        if (onChange) onChange();
        return std::make_unique<Virtual>(*this);
    }
    std::vector<std::uint32_t> removeLeftover(const std::string& name) override {
        leftoversRemoved.push_back(name);
        return std::exchange(leftoverWindows, {});
    }
    bool setOrigin(platform::DisplayID id, Point origin) override {
        origins.emplace_back(id, origin);
        if (refuseOrigin || !screens.contains(id)) return false;
        screens[id].bounds.x = origin.x;
        screens[id].bounds.y = origin.y;
        return true;
    }

    std::size_t gammaSize(platform::DisplayID id) override {
        return screens.contains(id) && screens[id].ramp ? screens[id].ramp->red.size() : 0;
    }
    std::optional<platform::GammaRamp> gamma(platform::DisplayID id) override {
        ++gammaReads[id];
        return screens.contains(id) ? screens[id].ramp : std::nullopt;
    }
    bool setGamma(platform::DisplayID id, const platform::GammaRamp& ramp) override {
        ++gammaWrites[id];
        if (!screens.contains(id)) return false;
        screens[id].ramp = ramp;
        return true;
    }

    bool isVirtualPresent() const { return screens.contains(virtualID); }

    static constexpr platform::DisplayID virtualID = 99;
    std::map<platform::DisplayID, Screen> screens;
    /// Looks (`isActive`) before the extra screen is online; negative: never.
    int onlineAfterLooks = 1;
    int looks = 0;
    bool canAdd = true;
    bool addSucceeds = true;
    bool emptyVirtualBounds = false;
    bool refuseOrigin = false;
    /// Runs when the extra screen is added and removed, as the desktop reacts to the new layout.
    std::function<void()> onChange;

    std::vector<platform::VirtualDisplaySpec> added;
    int removed = 0;
    std::vector<std::string> leftoversRemoved;
    /// The windows that the next removal of a leftover finds on it; the test puts them where the
    /// platform does, on the main screen.
    std::vector<std::uint32_t> leftoverWindows;
    std::vector<std::pair<platform::DisplayID, Point>> origins;
    std::map<platform::DisplayID, int> gammaReads;
    std::map<platform::DisplayID, int> gammaWrites;

  private:
    class Virtual final : public platform::VirtualDisplay {
      public:
        explicit Virtual(FakeDisplays& owner) : owner_(owner) {}
        ~Virtual() override {
            owner_.screens.erase(virtualID);
            ++owner_.removed;
            if (owner_.onChange) owner_.onChange();
        }
        platform::DisplayID id() const override { return virtualID; }

      private:
        FakeDisplays& owner_;
    };
};

}  // namespace mirl::test
