// Terminal tabs: the host's terminals behind a check that the person here owns this computer.

#include "MirlbeamHost/viewer/Session.h"

namespace mirl {

// Builds terminal tabs and carries input, sizes and titles between their screens and the host. A
// screen id of 0 means the host has not named the terminal yet; input and resizes are dropped
// until terminalShown sets it. showTerminal is the gate: while locked it asks through
// unlockTerminal, which comes back to showTerminal once the owner check passes.
MirlTab Session::makeTerminalTab(const Text& title) {
    MirlTab tab{++nextTab_,
                Text("Terminal"),
                std::nullopt,
                title,
                std::nullopt,
                std::nullopt,
                std::make_shared<TerminalScreen>()};
    // The screen owns these callbacks, so a shared pointer to itself in them would keep it alive
    // for good. The weak alive_ lets them do nothing once the session is gone.
    std::weak_ptr<TerminalScreen> screen = tab.terminal;
    auto alive = std::weak_ptr(alive_);
    tab.terminal->onInput = [this, alive, screen](Bytes bytes) {
        auto s = screen.lock();
        if (alive.lock() && s) terminalInput(std::move(bytes), *s);
    };
    tab.terminal->onResize = [this, alive, screen](std::uint16_t columns, std::uint16_t rows) {
        auto s = screen.lock();
        if (alive.lock() && s) resizeTerminal(columns, rows, *s);
    };
    tab.terminal->onTitle = [this, alive, id = tab.id](const std::string& text) {
        if (alive.lock()) setTerminalTitle(text, id);
    };
    return tab;
}

void Session::terminalInput(Bytes bytes, const TerminalScreen& screen) {
    // The lock is checked for each input too, not just when the terminal is shown.
    if (screen.id != 0 && m_.isTerminalUnlocked) send(msg::TerminalInput{screen.id, std::move(bytes)});
}

void Session::resizeTerminal(std::uint16_t columns, std::uint16_t rows, const TerminalScreen& screen) {
    const MirlTab* tab = activeTab();
    // Compared by address: only the screen in the active tab may resize its terminal.
    if (screen.id != 0 && tab && tab->terminal.get() == &screen)
        send(msg::ResizeTerminal{screen.id, columns, rows});
}

void Session::setTerminalTitle(const std::string& title, TabID id) {
    MirlTab* tab = findTab(id);
    if (title.empty() || !tab) return;
    tab->title = validUtf8(title);
    announce(Property::tabs);
}

void Session::showTerminal(const std::shared_ptr<TerminalScreen>& screen) {
    if (!m_.isTerminalUnlocked) {
        // After a refusal the question is not repeated until select or addAndOpen clears the flag.
        if (!m_.declinedUnlock) unlockTerminal();
        return;
    }
    send(msg::ShowTerminal{screen->id, screen->received, screen->columns, screen->rows});
}

void Session::unlockTerminal() {
    // Keeps a second question from opening while one is unanswered.
    if (m_.isTerminalUnlocked || m_.isUnlocking) return;
    set(m_.isUnlocking, true, Property::isUnlocking);
    set(m_.declinedUnlock, false, Property::declinedUnlock);
    s_.askOwner(ownerCheckReason, [this, alive = std::weak_ptr(alive_)](OwnerAnswer answer) {
        if (!alive.lock()) return;
        if (answer == OwnerAnswer::passed) {
            set(m_.isTerminalUnlocked, true, Property::isTerminalUnlocked);
            setLastError(std::nullopt);
            // The user may have changed tabs before answering, so the active tab is looked up
            // again.
            if (const auto* tab = activeTab(); tab && tab->isTerminal()) showTerminal(tab->terminal);
        } else {
            set(m_.declinedUnlock, true, Property::declinedUnlock);
            if (answer == OwnerAnswer::noPasscode)
                setLastError(Text("Set a passcode on this Mac to use the terminal."));
        }
        set(m_.isUnlocking, false, Property::isUnlocking);
    });
}

void Session::terminalShown(std::uint32_t id) {
    const MirlTab* tab = activeTab();
    // A tab with id 0 accepts any id; one with id 4 ignores an answer for 5.
    if (!tab || !tab->isTerminal() || (tab->terminal->id != 0 && tab->terminal->id != id)) return;
    tab->terminal->id = id;
    // saveTabs skipped this terminal while its id was 0, so it is stored from now on.
    saveTabs();
}

}  // namespace mirl
