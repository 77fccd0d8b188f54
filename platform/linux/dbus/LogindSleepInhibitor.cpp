#include "platform/linux/dbus/LogindSleepInhibitor.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "platform/linux/Posix.h"
#include "platform/linux/dbus/SdBus.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

/// On the main thread, so the wait is short; a login manager answers at once.
constexpr std::chrono::milliseconds answerTimeout = 1s;
/// The lowest descriptor that a copy may take: above standard input, output and error.
constexpr int firstFreeDescriptor = 3;

class InhibitorLock final : public SleepInhibitor::Token {
  public:
    explicit InhibitorLock(UniqueFd fd) : fd_(std::move(fd)) {}
    ~InhibitorLock() override { log("power").info("idle sleep is allowed again"); }
    InhibitorLock(const InhibitorLock&) = delete;
    InhibitorLock& operator=(const InhibitorLock&) = delete;

  private:
    UniqueFd fd_;
};

std::expected<UniqueFd, std::string> inhibitIdle(const std::string& reason) {
    auto bus = openSystemBus(answerTimeout);
    if (!bus) return std::unexpected(bus.error());
    BusError error;
    sd_bus_message* answer = nullptr;
    int r = sd_bus_call_method(bus->get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", error.get(), &answer, "ssss",
                               "idle", "Mirlbeam", reason.c_str(), "block");
    BusMessage reply(answer);
    if (r < 0) return std::unexpected("the login manager refused: " + error.text(r));
    int fd = -1;
    if (r = sd_bus_message_read(reply.get(), "h", &fd); r < 0)
        return std::unexpected("the login manager's answer was not a lock: " + describeError(-r));
    // The descriptor belongs to the message; the lock must outlive it.
    UniqueFd lock(::fcntl(fd, F_DUPFD_CLOEXEC, firstFreeDescriptor));
    if (!lock) return std::unexpected("could not keep the lock: " + describeError(errno));
    return lock;
}

}  // namespace

std::unique_ptr<SleepInhibitor::Token> LogindSleepInhibitor::blockIdleSleep(std::string_view reason) {
    auto lock = inhibitIdle(validUtf8(reason));
    if (!lock) {
        if (!reportedMissing_) log("power").warn("cannot keep the computer from sleeping: {}", lock.error());
        reportedMissing_ = true;
        return nullptr;
    }
    log("power").info("idle sleep is blocked: {}", validUtf8(reason));
    return std::make_unique<InhibitorLock>(std::move(*lock));
}

}  // namespace mirl::platform
