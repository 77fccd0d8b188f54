// The screen lock through the login manager, on a private system bus: no bus and no manager count as
// unlocked, a manager that has not answered as locked (but not as a lock the locker made), and a
// scripted manager whose session's hint the lock follows, its Lock and Unlock signals being requests
// after which it reads the hint again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/AsioQueue.h"
#include "platform/linux/dbus/LogindScreenLock.h"
#include "tests/platform/FakeBusService.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::Sandbox;

constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* pidSession = "/org/freedesktop/login1/session/_31";
constexpr const char* namedSession = "/org/freedesktop/login1/session/c7";
/// Both the failed connection and the failed call are bounded by the lock's own timeout.
constexpr auto quickEnough = 3s;

/// A login manager with two sessions, ours by process and "c7" by name, each with its hint. It holds
/// back its answers to hint reads while `holdAnswers` is set, until `answerHeld`.
class FakeLogind {
  public:
    FakeLogind()
        : service_("org.freedesktop.login1", "/org/freedesktop/login1",
                   [this](auto* call) { return answer(call); }) {}

    bool isReady() const { return service_.isReady(); }
    void holdAnswers() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void answerHeld() {
        service_.post([this](sd_bus*) {
            std::lock_guard lock(mutex_);
            holding_ = false;
            for (auto* call : held_) {
                replyHint(call);
                sd_bus_message_unref(call);
            }
            held_.clear();
        });
    }
    /// The hint of `session` changes, and the manager says so.
    void setHint(const char* session, bool locked) {
        service_.post([this, session, locked](sd_bus* bus) {
            {
                std::lock_guard lock(mutex_);
                hints_[session] = locked;
            }
            sd_bus_message* signal = nullptr;
            sd_bus_message_new_signal(bus, &signal, session, "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged");
            sd_bus_message_append(signal, "sa{sv}as", sessionInterface, 2, "Active", "b", 1, "LockedHint",
                                  "b", int(locked), 0);
            sd_bus_send(bus, signal, nullptr);
            sd_bus_message_unref(signal);
        });
    }
    /// The hint changes without a word, and then `member` ("Lock", "Unlock") is signalled.
    void signal(const char* session, bool hint, const char* member) {
        service_.post([this, session, hint, member](sd_bus* bus) {
            {
                std::lock_guard lock(mutex_);
                hints_[session] = hint;
            }
            sd_bus_emit_signal(bus, session, sessionInterface, member, "");
        });
    }
    int hintReads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    /// The sessions asked to lock, in order.
    std::vector<std::string> locked() {
        std::lock_guard lock(mutex_);
        return locks_;
    }

  private:
    int answer(sd_bus_message* call) {
        if (sd_bus_message_is_method_call(call, "org.freedesktop.login1.Manager", "GetSessionByPID")) {
            std::uint32_t pid = 0;
            sd_bus_message_read(call, "u", &pid);
            if (pid != std::uint32_t(::getpid()))
                return sd_bus_reply_method_errorf(call, "org.freedesktop.login1.NoSessionForPID", "not ours");
            return sd_bus_reply_method_return(call, "o", pidSession);
        }
        if (sd_bus_message_is_method_call(call, "org.freedesktop.login1.Manager", "GetSession")) {
            const char* id = nullptr;
            sd_bus_message_read(call, "s", &id);
            if (std::string_view(id) != "c7")
                return sd_bus_reply_method_errorf(call, "org.freedesktop.login1.NoSuchSession", "no");
            return sd_bus_reply_method_return(call, "o", namedSession);
        }
        if (sd_bus_message_is_method_call(call, sessionInterface, "Lock")) {
            {
                std::lock_guard lock(mutex_);
                locks_.emplace_back(sd_bus_message_get_path(call));
            }
            // As the real manager does: it tells the session's screen locker.
            sd_bus_emit_signal(sd_bus_message_get_bus(call), sd_bus_message_get_path(call), sessionInterface,
                               "Lock", "");
            return sd_bus_reply_method_return(call, "");
        }
        if (sd_bus_message_is_method_call(call, "org.freedesktop.DBus.Properties", "Get")) {
            std::lock_guard lock(mutex_);
            ++reads_;
            if (holding_) {
                held_.push_back(sd_bus_message_ref(call));
                return 1;
            }
            return replyHint(call);
        }
        return 0;
    }
    /// Under `mutex_`.
    int replyHint(sd_bus_message* call) {
        const char *interface = nullptr, *name = nullptr;
        sd_bus_message_read(call, "ss", &interface, &name);
        auto hint = hints_.find(sd_bus_message_get_path(call));
        if (std::string_view(name) != "LockedHint" || hint == hints_.end())
            return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_UNKNOWN_PROPERTY, "no");
        return sd_bus_reply_method_return(call, "v", "b", int(hint->second));
    }

    std::mutex mutex_;
    std::map<std::string, bool> hints_{{pidSession, false}, {namedSession, true}};
    bool holding_ = false;
    std::vector<sd_bus_message*> held_;
    int reads_ = 0;
    std::vector<std::string> locks_;
    test::FakeBusService service_;  // Last: its thread calls the members above.
};

TEST(LogindScreenLock, CountsAsUnlockedWithoutALoginManager) {
    test::inSandbox([](Sandbox& sandbox) {
        auto start = std::chrono::steady_clock::now();
        {
            LogindScreenLock lock;
            EXPECT_TRUE(eventually([&] { return !lock.isLocked(); }, quickEnough)) << "with no system bus";
            EXPECT_FALSE(lock.lockNow());
        }
        ASSERT_TRUE(sandbox.startSystemBus());
        LogindScreenLock lock;
        EXPECT_TRUE(eventually([&] { return !lock.isLocked(); }, quickEnough)) << "with no login manager";
        EXPECT_FALSE(lock.lockNow());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * quickEnough);
    });
}

TEST(LogindScreenLock, IsLockedUntilTheManagerAnswersThenFollowsItsHintAndSignals) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.startSystemBus());
        ::unsetenv("XDG_SESSION_ID");
        FakeLogind logind;
        ASSERT_TRUE(logind.isReady());
        logind.holdAnswers();
        AsioQueue queue("test.lock");
        std::mutex mutex;
        std::vector<std::pair<bool, bool>> reports;
        auto reported = [&] {
            std::lock_guard hold(mutex);
            return reports;
        };
        LogindScreenLock lock;
        lock.watch(queue, [&](bool locked, bool isFirst) {
            std::lock_guard hold(mutex);
            reports.emplace_back(locked, isFirst);
        });
        ASSERT_TRUE(eventually([&] { return logind.hintReads() == 1; }, quickEnough));
        EXPECT_TRUE(lock.isLocked()) << "before the manager answered";
        EXPECT_FALSE(lock.hasLocked()) << "a silence is no lock";
        logind.answerHeld();
        EXPECT_TRUE(eventually([&] { return !lock.isLocked(); }, quickEnough))
            << "our session's hint is false";

        logind.setHint(pidSession, true);
        EXPECT_TRUE(eventually([&] { return lock.isLocked(); }, quickEnough));
        logind.setHint(namedSession, false);
        logind.setHint(pidSession, false);
        EXPECT_TRUE(eventually([&] { return !lock.isLocked(); }, quickEnough));
        EXPECT_EQ(logind.hintReads(), 1) << "changes come with their values";

        // Lock and Unlock ask the locker, which may not be there: they only make the hint be read.
        logind.signal(pidSession, false, "Lock");
        ASSERT_TRUE(eventually([&] { return logind.hintReads() == 2; }, quickEnough));
        logind.signal(pidSession, true, "Lock");  // a locker that set the hint without a word
        EXPECT_TRUE(eventually([&] { return lock.hasLocked(); }, quickEnough));
        EXPECT_TRUE(lock.isLocked());
        logind.signal(pidSession, false, "Unlock");
        EXPECT_TRUE(eventually([&] { return !lock.isLocked(); }, quickEnough));
        EXPECT_FALSE(lock.hasLocked());
        EXPECT_EQ(logind.hintReads(), 4);

        // The manager passes the request on as a Lock signal; with no locker to answer it, nothing is
        // locked, until one sets the hint.
        EXPECT_TRUE(lock.lockNow());
        EXPECT_EQ(logind.locked(), std::vector<std::string>{pidSession}) << "our own session is locked";
        ASSERT_TRUE(eventually([&] { return logind.hintReads() == 5; }, quickEnough));
        EXPECT_FALSE(lock.isLocked()) << "a request counted as a lock";
        EXPECT_FALSE(lock.hasLocked());
        logind.setHint(pidSession, true);
        EXPECT_TRUE(eventually([&] { return lock.hasLocked() && lock.isLocked(); }, quickEnough));

        // The first answer only tells the state; each change after it is reported once, in order.
        std::vector<std::pair<bool, bool>> expected{{false, true}, {true, false},  {false, false},
                                                    {true, false}, {false, false}, {true, false}};
        EXPECT_TRUE(eventually([&] { return reported().size() >= expected.size(); }, quickEnough));
        EXPECT_EQ(reported(), expected);
    });
}

TEST(LogindScreenLock, FollowsTheSessionThatXdgSessionIdNames) {
    test::inSandbox([](Sandbox& sandbox) {
        ASSERT_TRUE(sandbox.startSystemBus());
        ::setenv("XDG_SESSION_ID", "c7", 1);
        FakeLogind logind;
        ASSERT_TRUE(logind.isReady());
        LogindScreenLock lock;
        ASSERT_TRUE(eventually([&] { return logind.hintReads() == 1; }, quickEnough));
        // Only the named session's changes reach the lock.
        logind.setHint(pidSession, true);
        logind.setHint(namedSession, false);
        EXPECT_TRUE(eventually([&] { return !lock.isLocked(); }, quickEnough));
        logind.setHint(namedSession, true);
        logind.setHint(pidSession, false);
        EXPECT_TRUE(eventually([&] { return lock.isLocked(); }, quickEnough));
    });
}

}  // namespace
}  // namespace mirl::platform
