#include "platform/linux/gio/ChildSignals.h"

#include <csignal>

namespace mirl::platform {

void resetChildSignals(void* /*unused*/) {
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;  // NOLINT(cppcoreguidelines-pro-type-union-access)
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);  // NOLINT(concurrency-mt-unsafe): one thread after fork.
}

}  // namespace mirl::platform
