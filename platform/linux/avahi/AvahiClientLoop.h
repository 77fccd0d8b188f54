#pragma once
// A client of the Avahi daemon on a poll thread of its own, kept alive across the daemon's and the
// system bus's coming and going. The advertiser and the browser each own one.
//
// Threads: the handlers run on the poll thread. Every other call from outside that thread needs the
// poll's lock (`lock()`). The client waits for a daemon to appear; without a system bus there is no
// client at all, so one is tried again every few seconds. When the daemon stops, the owner is told
// to drop what it made with the client, and a new client waits for the next daemon.

#include <avahi-client/client.h>
#include <avahi-common/thread-watch.h>

#include <functional>
#include <memory>
#include <string>

namespace mirl::platform {

struct AvahiPollFree {
    void operator()(AvahiThreadedPoll* poll) const { avahi_threaded_poll_free(poll); }
};
struct AvahiClientFree {
    void operator()(AvahiClient* client) const { avahi_client_free(client); }
};
struct AvahiTimeoutFree {
    const AvahiPoll* api = nullptr;
    void operator()(AvahiTimeout* timeout) const { api->timeout_free(timeout); }
};
using AvahiTimeoutOwner = std::unique_ptr<AvahiTimeout, AvahiTimeoutFree>;

/// Holds the poll's lock, which every call into the library from outside the poll thread needs.
class AvahiPollLock {
  public:
    explicit AvahiPollLock(AvahiThreadedPoll* poll) : poll_(poll) {
        if (poll_) avahi_threaded_poll_lock(poll_);
    }
    ~AvahiPollLock() {
        if (poll_) avahi_threaded_poll_unlock(poll_);
    }
    AvahiPollLock(const AvahiPollLock&) = delete;
    AvahiPollLock& operator=(const AvahiPollLock&) = delete;

  private:
    AvahiThreadedPoll* poll_;
};

class AvahiClientLoop {
  public:
    struct Handlers {
        /// The daemon serves the client: make what the owner needs with it.
        std::function<void(AvahiClient*)> running;
        /// The daemon is settling this computer's host name; services follow once it runs again.
        std::function<void()> settling;
        /// The client is about to go: free everything made with it, which the client would free too.
        std::function<void()> lost;
    };

    /// `purpose` finishes the log lines' "not ... until": "advertised", "browsing".
    AvahiClientLoop(std::string purpose, Handlers handlers);
    /// Stops the poll thread; the owner must call `stop` before it frees what it made with the client.
    ~AvahiClientLoop();
    AvahiClientLoop(const AvahiClientLoop&) = delete;
    AvahiClientLoop& operator=(const AvahiClientLoop&) = delete;

    /// Makes the first client and starts the poll thread. False when there is no poll at all.
    bool start();
    void stop();
    AvahiPollLock lock() { return AvahiPollLock(poll_.get()); }

    // These need the lock, or run on the poll thread.
    /// The client while the daemon serves it, else nothing.
    AvahiClient* running() const;
    /// Makes a client now when there is none (no bus until now); true when it did, and its handlers
    /// have then already run.
    bool connectIfNone();
    /// A timer on the poll thread, which is freed with the returned owner.
    AvahiTimeoutOwner timer(unsigned milliseconds, void (*callback)(AvahiTimeout*, void*), void* data);
    static void rearm(AvahiTimeout* timeout, const AvahiPoll* api, unsigned milliseconds);
    const AvahiPoll* api() const;

  private:
    void connect();
    void retryIn(unsigned milliseconds);
    static void onClientState(AvahiClient* client, AvahiClientState state, void* self);
    static void onRetry(AvahiTimeout* timeout, void* self);

    // Freed in the reverse order, after the poll thread has stopped.
    std::unique_ptr<AvahiThreadedPoll, AvahiPollFree> poll_;
    std::unique_ptr<AvahiClient, AvahiClientFree> client_;
    AvahiTimeoutOwner retry_;

    std::string purpose_;
    Handlers handlers_;
    bool started_ = false;
    bool reportedNoBus_ = false;
    bool reportedNoDaemon_ = false;
};

}  // namespace mirl::platform
