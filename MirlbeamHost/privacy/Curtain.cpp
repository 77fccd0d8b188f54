#include "MirlbeamHost/privacy/Curtain.h"

#include "MirlbeamHost/picture/RetinaDisplay.h"
#include "MirlbeamHost/privacy/CurtainView.h"
#include "MirlbeamHost/privacy/PrivacySettings.h"
#include "kit/base/Log.h"

namespace mirl {

namespace {

/// The look drawn for a screen of `width` by `height` pixels, straight into the covers' buffer.
std::optional<PixelRef> picture(const CurtainLook& look, int width, int height, double pixelsPerPoint) {
    auto buffer = PixelBuffer::make(PixelFormat::bgra, width, height);
    if (!buffer) return std::nullopt;
    // RGB32 is blue, green, red and an unused byte in memory on this machine, as the covers take it.
    Plane plane = (*buffer)->plane(0);
    QImage image(plane.data, width, height, plane.stride, QImage::Format_RGB32);
    CurtainView::paint(image, look, pixelsPerPoint);
    return buffer;
}

}  // namespace

Curtain::Curtain(Services services) : s_(std::move(services)) {
    // Both run on the block's queue; the block ends them before the curtain goes.
    s_.input.onHold = [this](bool held) {
        s_.main.async(lifetime_([this, held] { look_.setHolding(held); }));
    };
    s_.input.onTakenBack = [this] { s_.main.async(lifetime_([this] { takenBack(); })); };
    lookObserver_ = look_.observe([this] {
        if (isUp_) s_.covers.repaint();
    });
}

Curtain::~Curtain() {
    lower();
    s_.input.stop();
    look_.unobserve(lookObserver_);
    s_.input.onHold = nullptr;
    s_.input.onTakenBack = nullptr;
}

bool Curtain::raise(const std::string& device) {
    MIRL_ASSERT_ON(s_.main);
    // A refusal changes nothing, and says what is true: a curtain that is up stays up.
    if (s_.defaults.boolean(privacySettings::refuses)) return isUp_;
    look_.setDevice(device);
    if (isUp_) return true;
    if (!cover()) return false;
    isUp_ = true;
    ++turn_;
    // A take-back of an earlier turn that the lowering cut short is over.
    look_.setEnding(false);
    s_.covers.onScreensChanged(lifetime_([this] {
        if (isUp_) cover();
    }));
    s_.covers.hidePointer(true);
    pointerHidden_ = true;
    if (s_.defaults.boolean(privacySettings::leavesInput)) {
        // The person's input stays theirs, but the way back is watched for all the same.
        s_.input.start(false);
        look_.setBlocking(false);
    } else {
        look_.setBlocking(s_.input.start(true));
    }
    log("privacy").info("the screens are covered");
    return true;
}

bool Curtain::cover() {
    std::vector<platform::DisplayID> screens;
    for (auto screen : s_.displays.online())
        if (s_.displays.vendor(screen) != RetinaDisplay::vendor) screens.push_back(screen);
    if (screens.empty()) return false;
    return s_.covers.cover(screens, [this](platform::DisplayID screen, int width, int height) {
        return picture(look_, width, height, std::max(1.0, s_.displays.pixelsPerPoint(screen)));
    });
}

void Curtain::lower() {
    MIRL_ASSERT_ON(s_.main);
    if (!isUp_) return;
    isUp_ = false;
    localInputBlocked = false;
    s_.input.stop();
    if (pointerHidden_) s_.covers.hidePointer(false);
    pointerHidden_ = false;
    s_.covers.onScreensChanged(nullptr);
    s_.covers.stepDown(false);
    s_.covers.uncover();
    look_.setHolding(false);
    log("privacy").info("the screens are uncovered");
}

void Curtain::lowerForDevice() {
    MIRL_ASSERT_ON(s_.main);
    if (isUp_ && look_.isEnding()) {
        log("privacy").info("a device's wish to uncover the screens came during a take-back");
        return;
    }
    lower();
}

void Curtain::takenBack() {
    if (!isUp_) return;
    if (onTakenBack) onTakenBack();
    look_.setEnding(true);
    waitForLock(lockLooks);
}

void Curtain::waitForLock(int looksLeft) {
    if (!isUp_) return;
    auto turn = turn_;
    // Only the locker's word counts: a lock that was asked for and never came would otherwise leave
    // the person at the computer with an unlocked session.
    if (s_.screenLock.hasLocked()) {
        s_.main.after(lowerAfterLock, lifetime_([this, turn] {
                          if (turn != turn_) return;
                          lower();
                          look_.setEnding(false);
                      }));
    } else if (looksLeft < 1) {
        askOwner();
    } else {
        s_.main.after(lockLookInterval, lifetime_([this, turn, looksLeft] {
                          if (turn == turn_) waitForLock(looksLeft - 1);
                      }));
    }
}

void Curtain::askOwner() {
    // The prompt must show above the covers, with the pointer to work it.
    s_.covers.stepDown(true);
    if (pointerHidden_) s_.covers.hidePointer(false);
    pointerHidden_ = false;
    auto turn = turn_;
    s_.askOwner(ownerReason, lifetime_([this, turn](OwnerCheck outcome) {
                    if (turn == turn_ && isUp_) ownerAnswered(outcome);
                }));
}

void Curtain::ownerAnswered(OwnerCheck outcome) {
    look_.setEnding(false);
    // An account without a password has nothing to prove; the covers come down as after a lock. A
    // check the system cannot make proves nothing either, and leaves them up like a cancel.
    if (outcome == OwnerCheck::passed || outcome == OwnerCheck::noPassword) {
        lower();
        if (onOwnerBack) onOwnerBack();
        return;
    }
    // The curtain stays, without swallowing input; a new hold or the chord starts it all again.
    s_.covers.stepDown(false);
    look_.setBlocking(false);
    s_.input.start(false);
}

}  // namespace mirl
