// Returning fitted windows to where they came from, checking on them for a few seconds, and the
// record in the user's settings through which a later run finishes what a crash left undone.

#include <cmath>

#include "MirlbeamHost/apps/WindowLookup.h"
#include "MirlbeamHost/picture/WindowFitter.h"

namespace mirl {

void WindowFitter::returnFitted(platform::WindowID window) {
    MIRL_ASSERT_ON(services_.queue);
    auto node = fitted_.extract(window);
    save();
    if (!node) return;
    const Fitted record = node.mapped();
    if (fitted_.empty()) holdTimer_.reset();
    bool elementKnown = elements_.erase(window) > 0;

    auto& windows = services_.windows;
    if (!windows.bounds(window, record.pid)) return;
    auto element = elementKnown ? std::optional(window) : axWindow(windows, window, record.pid);
    if (!element) return;
    auto frame = axFrame(windows, *element);
    if (!frame) return;

    bool sameSize = std::abs(frame->width - record.current.width) < nearTolerance &&
                    std::abs(frame->height - record.current.height) < nearTolerance;
    std::optional<Rect> target;
    bool rechecks = record.parked;
    if (sameSize && !record.parked) {
        bool moved = std::abs(frame->x - record.current.x) > nearTolerance ||
                     std::abs(frame->y - record.current.y) > nearTolerance;
        target =
            moved ? Rect{frame->x, frame->y, record.original.width, record.original.height} : record.original;
    } else if (sameSize || elementKnown) {
        if (record.parked) target = record.original;
    }
    if (!target) {
        // The window stays as its user left it, unless nobody can have touched it: it would stay on the
        // invisible display, where nobody can reach it, or it was parked on the screen that an earlier
        // run left behind until this run took that screen away (a run that ended in the middle of a fit
        // leaves the window at the device's size, with the size before in the record). Then it goes
        // home all the same.
        auto display = retina_->bounds();
        bool untouched = (display && display->intersects(*frame)) ||
                         (record.parked && retina_->leftBehind().contains(window));
        if (!untouched) {
            // One that this program un-maximised (a run ended as it was being un-maximised) is
            // maximised again where it stands, which keeps the frame it restores to.
            if (windows.wasUnmaximised(*element)) windows.remaximise(*element);
            return;
        }
        target = record.original;
        rechecks = true;
    }

    Return back{record, *element, *target};
    returning_[window] = back;
    save();
    bool placed = place(*element, *target);
    if (placed && *target == record.original && windows.wasUnmaximised(*element))
        windows.remaximise(*element);
    if (rechecks || !placed) {
        for (std::size_t i = 0; i < returnChecks.size(); ++i) {
            bool isLast = i + 1 == returnChecks.size();
            services_.queue.after(returnChecks[i],
                                  lifetime_([this, window, isLast] { recheckReturn(window, isLast); }));
        }
    } else {
        returning_.erase(window);
        save();
    }
}

void WindowFitter::returnAllFitted() {
    std::vector<platform::WindowID> ids;
    ids.reserve(fitted_.size());
    for (const auto& [id, record] : fitted_) ids.push_back(id);
    for (auto id : ids) returnFitted(id);
}

void WindowFitter::recheckReturn(platform::WindowID window, bool isLast) {
    auto it = returning_.find(window);
    if (it == returning_.end()) return;
    if (!hasArrived(it->second)) placeReturn(it->second);
    if (isLast) {
        returning_.erase(window);
        save();
    }
}

bool WindowFitter::hasArrived(const Return& back) {
    auto& windows = services_.windows;
    // A window maximised again at home has its maximised frame, not the target.
    if (back.target == back.fitted.original && windows.isMaximised(back.element)) return true;
    auto frame = axFrame(windows, back.element);
    return frame && isNear(*frame, back.target);
}

void WindowFitter::placeReturn(const Return& back) {
    auto& windows = services_.windows;
    if (place(back.element, back.target) && back.target == back.fitted.original &&
        windows.wasUnmaximised(back.element)) {
        windows.remaximise(back.element);
    }
}

void WindowFitter::save() {
    std::vector<Fitted> all;
    all.reserve(fitted_.size() + returning_.size());
    for (const auto& [id, record] : fitted_) all.push_back(record);
    for (const auto& [id, back] : returning_) all.push_back(back.fitted);
    if (auto text = encodeRecord(all)) {
        services_.defaults.setString(recordKey, *text);
    } else {
        services_.defaults.remove(recordKey);
    }
}

void WindowFitter::recoverSaved() {
    MIRL_ASSERT_ON(services_.queue);
    auto text = services_.defaults.string(recordKey);
    if (!text) return;
    auto recovered = decodeRecord(*text);
    if (!recovered) return;
    // Windows this run fitted or is returning already are its own: they stay as they are, so that
    // none drops out of the record while it sits on the invisible display.
    std::vector<platform::WindowID> left;
    for (auto& [id, record] : *recovered) {
        if (fitted_.contains(id) || returning_.contains(id)) continue;
        fitted_.emplace(id, record);
        left.push_back(id);
    }
    save();
    for (auto id : left) returnFitted(id);
}

}  // namespace mirl
