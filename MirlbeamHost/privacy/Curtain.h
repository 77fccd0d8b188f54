#pragma once
// The privacy curtain: while a device works on this computer, every real screen is covered by a black
// picture that says who is using it, the pointer is hidden, and the person's own mouse and keyboard
// are swallowed. The person can always take the computer back: a 3-second hold of Esc or the left
// button, or Ctrl+Super+Q, ends the device's visit and locks the screen; the curtain comes down once
// the screen is locked, or once the owner has proved who they are when it does not lock.
//
// Threads: the main thread for everything, the callbacks included; the input block's reports hop
// here. `raise` waits for the input block to grab or fail (a few round trips).

#include <functional>
#include <memory>
#include <string>

#include "MirlbeamHost/privacy/CurtainLook.h"
#include "MirlbeamHost/privacy/InputBlock.h"
#include "MirlbeamHost/widgets/OwnerCheckDialog.h"
#include "kit/base/Queue.h"
#include "platform/Defaults.h"
#include "platform/Displays.h"
#include "platform/ScreenCovers.h"
#include "platform/ScreenLock.h"

namespace mirl {

class Curtain {
  public:
    using OwnerCheck = OwnerCheckDialog::Outcome;
    /// Asks the person at the computer for the account's password, with `reason`; answers once, on the
    /// main thread.
    using AskOwner = std::function<void(const std::string& reason, std::function<void(OwnerCheck)> done)>;

    struct Services {
        Queue& main;
        platform::ScreenCovers& covers;
        platform::Displays& displays;
        InputBlock& input;
        platform::ScreenLock& screenLock;
        platform::Defaults& defaults;
        AskOwner askOwner;
    };

    /// After a take-back the lock is looked for this often, this far apart, before the owner is asked.
    static constexpr int lockLooks = 30;
    static constexpr Duration lockLookInterval = 100ms;
    /// The covers stay a moment after the lock, so that the lock screen is up when they go.
    static constexpr Duration lowerAfterLock = 500ms;
    static constexpr const char* ownerReason = "use this Mac again";

    explicit Curtain(Services services);
    ~Curtain();
    Curtain(const Curtain&) = delete;
    Curtain& operator=(const Curtain&) = delete;

    /// Covers the screens for the named device. True when the curtain is up afterwards: a refusal
    /// ("refusesPrivacy") leaves a curtain that is up as it is.
    bool raise(const std::string& device);
    /// Uncovers; nothing when the curtain is down.
    void lower();
    /// A device's wish to lower: refused while a take-back waits for the lock or the owner, which
    /// alone may uncover the screens then.
    void lowerForDevice();
    bool isUp() const { return isUp_; }
    const CurtainLook& look() const { return look_; }

    /// The person at the computer took it back: the visit ends, sharing goes off.
    std::function<void()> onTakenBack;
    /// Where the screen did not lock after a take-back, the owner's check let the person back in: for
    /// them, as an unlock is elsewhere.
    std::function<void()> onOwnerBack;

  private:
    bool cover();
    void takenBack();
    void waitForLock(int looksLeft);
    void askOwner();
    void ownerAnswered(OwnerCheck outcome);

    Services s_;
    CurtainLook look_;
    bool isUp_ = false;
    bool pointerHidden_ = false;
    /// Counts raises, so that the steps of a take-back stop once the curtain went down meanwhile.
    std::uint64_t turn_ = 0;
    int lookObserver_ = 0;
    Lifetime lifetime_;
};

}  // namespace mirl
