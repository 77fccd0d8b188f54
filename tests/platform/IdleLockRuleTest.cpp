// How the X server's timers, the desktop's settings and the login manager's idle lock make what the
// person sees: the desktop's values replace the server's, and the login manager's lock shows when it
// comes first.

#include <gtest/gtest.h>

#include "platform/linux/idle/IdleLockRule.h"

namespace mirl::platform {
namespace {

TEST(IdleLockRule, PutsTheServerTheDesktopAndTheLoginManagerTogether) {
    struct Case {
        const char* what;
        // Positional: screen saver in seconds, then display sleep in minutes; 0 means that the
        // stage never comes.
        ServerIdleTimes server;
        // An empty field keeps the server's value, while an explicit 0 replaces it:
        // displayOffMinutes = 0 turns the server's 10 into 0.
        DesktopIdleLock desktop;
        // Seconds from the start of idleness, unlike lockDelay, which runs from blanking; empty
        // and 0 both add no lock.
        std::optional<int> loginLock;
        // Positional in the reverse order of DesktopIdleLock: lock delay, display minutes, screen
        // saver seconds. An empty delay means no lock, a delay of 0 a lock as soon as the screen
        // blanks.
        IdleLockSettings expected;
    };
    // With blanking at 300 s, a login lock at 900 s leaves a delay of 900 - 300 = 600. Display
    // sleep of 5 minutes is also 300 s, so a login lock at 600 s gives 300. If the login lock
    // precedes blanking, its time becomes the screen saver's and the delay is 0.
    const Case cases[] = {
        {"the X server alone never locks", {600, 10}, {}, {}, {{}, 10, 600}},
        {"the desktop's values replace the server's",
         {600, 10},
         {.screenSaverSeconds = 300, .displayOffMinutes = 0, .lockDelay = 5},
         {},
         {5, 0, 300}},
        {"a value the desktop does not keep stays the server's",
         {600, 10},
         {.screenSaverSeconds = 120, .lockDelay = 0},
         {},
         {0, 10, 120}},
        {"a desktop that does not lock", {0, 0}, {.screenSaverSeconds = 300}, {}, {{}, 0, 300}},
        {"the login manager's lock after the screen saver becomes the delay",
         {0, 0},
         {.screenSaverSeconds = 300},
         900,
         {600, 0, 300}},
        {"the login manager's lock before the desktop's own shortens it",
         {0, 0},
         {.screenSaverSeconds = 300, .lockDelay = 1200},
         600,
         {300, 0, 300}},
        {"the desktop's own lock first stays",
         {0, 0},
         {.screenSaverSeconds = 300, .lockDelay = 60},
         600,
         {60, 0, 300}},
        {"the display's sleep counts as blanking", {0, 5}, {}, 600, {300, 5, 0}},
        {"nothing blanks: the lock screen comes on at the login manager's time",
         {0, 0},
         {},
         1800,
         {0, 0, 1800}},
        {"blanking after the login manager's lock",
         {0, 60},
         {.screenSaverSeconds = 3600},
         1800,
         {0, 60, 1800}},
        {"a desktop that locks but never blanks", {0, 0}, {.lockDelay = 0}, 900, {0, 0, 900}},
        {"a login manager that does not lock", {0, 0}, {.screenSaverSeconds = 300}, 0, {{}, 0, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(combineIdleLock(c.server, c.desktop, c.loginLock), c.expected) << c.what;
}

}  // namespace
}  // namespace mirl::platform
