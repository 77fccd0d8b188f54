#pragma once
// The offer, at each launch from outside the folders where installed programs live, to install this
// program there and open the installed copy instead. Declining is not remembered.
//
// Threads: the main thread, first in the launch, before anything has started.

#include <functional>
#include <optional>

#include "MirlbeamHost/widgets/Alert.h"
#include "platform/Installer.h"
#include "platform/SingleInstance.h"

namespace mirl {

struct MoveToApplications {
    platform::Installer& installer;
    /// This copy's claim to be the one running, which the installed copy takes over.
    platform::SingleInstance& instance;
    std::function<void()> onAnotherStart;
    /// Shows an alert and waits for its answer: the index of the button.
    std::function<std::optional<std::size_t>(const Alert::Text&)> ask;

    /// True when the installed copy is starting and this one must end without launching; false when
    /// there was nothing to offer, the offer was declined, or a failure was shown (and this copy is
    /// still the one running).
    bool offer();

  private:
    /// Shows why the move stopped.
    void fail(const std::string& error);
};

}  // namespace mirl
