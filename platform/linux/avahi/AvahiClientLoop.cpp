/*
 * Turns the Avahi client's state changes into the owner's handlers and replaces a client that has
 * failed. `connect` is the one place that makes clients: `start` calls it first, and the retry
 * timer later, after a failed client or a missing bus. The timer is also what carries a failure
 * out of the client's own callback, where the client may not be freed. The flags for what was
 * reported keep a long outage to one log line.
 */
#include "platform/linux/avahi/AvahiClientLoop.h"

#include <avahi-common/error.h>
#include <avahi-common/timeval.h>

#include <chrono>

#include "kit/base/Log.h"

namespace mirl::platform {
namespace {

using namespace std::chrono_literals;

/// How often a client is tried again while there is no system bus.
constexpr std::chrono::milliseconds retryInterval = 5s;

spdlog::logger& logger() {
    return log("dnssd");
}

}  // namespace

// Without a poll the object still exists: `start` returns false and `lock` holds nothing.
AvahiClientLoop::AvahiClientLoop(std::string purpose, Handlers handlers)
    : poll_(avahi_threaded_poll_new()), purpose_(std::move(purpose)), handlers_(std::move(handlers)) {
    if (!poll_) logger().error("not {}: no poll for the Avahi client", purpose_);
}

AvahiClientLoop::~AvahiClientLoop() {
    stop();
}

bool AvahiClientLoop::start() {
    if (!poll_) return false;
    {
        auto held = lock();
        // The thread is not running yet, so handlers called during this first connection run on
        // the caller's thread, with the lock held.
        connect();
    }
    if (avahi_threaded_poll_start(poll_.get()) < 0) {
        logger().error("not {}: the poll thread did not start", purpose_);
        return false;
    }
    started_ = true;
    return true;
}

// Waits for the poll thread to end, so it must be called from another thread and without the lock.
// A second call does nothing, which lets the owner stop the loop before the destructor does.
void AvahiClientLoop::stop() {
    if (started_) avahi_threaded_poll_stop(poll_.get());
    started_ = false;
}

AvahiClient* AvahiClientLoop::running() const {
    if (!client_ || avahi_client_get_state(client_.get()) != AVAHI_CLIENT_S_RUNNING) return nullptr;
    return client_.get();
}

bool AvahiClientLoop::connectIfNone() {
    if (client_ || !poll_) return false;
    connect();
    return true;
}

const AvahiPoll* AvahiClientLoop::api() const {
    return avahi_threaded_poll_get(poll_.get());
}

AvahiTimeoutOwner AvahiClientLoop::timer(unsigned milliseconds, void (*callback)(AvahiTimeout*, void*),
                                         void* data) {
    timeval when{};
    avahi_elapse_time(&when, milliseconds, 0);
    // The deleter carries the poll's API, so the owner must be destroyed before the poll is.
    return {api()->timeout_new(api(), &when, callback, data), AvahiTimeoutFree{api()}};
}

void AvahiClientLoop::rearm(AvahiTimeout* timeout, const AvahiPoll* api, unsigned milliseconds) {
    timeval when{};
    avahi_elapse_time(&when, milliseconds, 0);
    api->timeout_update(timeout, &when);
}

void AvahiClientLoop::connect() {
    // The order matters: the owner frees its objects first, then the old client goes, then a new
    // one is made.
    if (client_ && handlers_.lost) handlers_.lost();
    client_.reset();
    int error = 0;
    // The client's first states arrive during this call, before it is stored: the callbacks use the
    // client they are given.
    client_.reset(avahi_client_new(api(), AVAHI_CLIENT_NO_FAIL, onClientState, this, &error));
    if (client_) {
        reportedNoBus_ = false;
        return;
    }
    if (!reportedNoBus_)
        logger().warn("not {} until a system bus appears: {}", purpose_, avahi_strerror(error));
    reportedNoBus_ = true;
    // Tries again after 5000 ms. A minute without a bus means about twelve tries but one warning.
    retryIn(static_cast<unsigned>(retryInterval.count()));
}

// When `connect` fails inside `onRetry`, this runs in the timer's own callback, so the existing
// timer is set again and not replaced.
void AvahiClientLoop::retryIn(unsigned milliseconds) {
    if (retry_) {
        rearm(retry_.get(), api(), milliseconds);
    } else {
        retry_ = timer(milliseconds, onRetry, this);
    }
}

void AvahiClientLoop::onRetry(AvahiTimeout*, void* self) {
    auto& me = *static_cast<AvahiClientLoop*>(self);
    // The owner may have made a client since the timer was set.
    if (!me.client_ || avahi_client_get_state(me.client_.get()) == AVAHI_CLIENT_FAILURE) me.connect();
}

void AvahiClientLoop::onClientState(AvahiClient* client, AvahiClientState state, void* self) {
    auto& me = *static_cast<AvahiClientLoop*>(self);
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            if (me.reportedNoDaemon_) logger().info("the Avahi daemon is running");
            me.reportedNoDaemon_ = false;
            if (me.handlers_.running) me.handlers_.running(client);
            break;
        case AVAHI_CLIENT_S_REGISTERING:
        case AVAHI_CLIENT_S_COLLISION:
            if (me.handlers_.settling) me.handlers_.settling();
            break;
        case AVAHI_CLIENT_CONNECTING:
            if (!me.reportedNoDaemon_) logger().warn("not {} until the Avahi daemon runs", me.purpose_);
            me.reportedNoDaemon_ = true;
            break;
        case AVAHI_CLIENT_FAILURE:
            logger().warn("lost the Avahi daemon: {}", avahi_strerror(avahi_client_errno(client)));
            // A client cannot be freed inside its own callback, and a failed one never recovers: a new
            // one, made from the poll loop, waits for the next daemon.
            me.retryIn(0);
            break;
    }
}

}  // namespace mirl::platform
