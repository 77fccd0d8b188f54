#pragma once
// The advertisement on the Avahi daemon, through its client library on a poll thread of its own.
//
// Threads: `publish` and `withdraw` take the poll's lock and return at once; everything else runs on
// the poll thread, which the daemon's answers and the retry timer wake. The client waits for a daemon
// to appear; without a system bus there is no client at all, so one is tried again every few seconds.
// When the daemon stops, a new client waits for the next one. When the name is taken on the network,
// the daemon's alternative ("Name #2") is used.

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/thread-watch.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/Advertiser.h"

namespace mirl::platform {

struct AvahiPollFree {
    void operator()(AvahiThreadedPoll* poll) const { avahi_threaded_poll_free(poll); }
};
struct AvahiClientFree {
    void operator()(AvahiClient* client) const { avahi_client_free(client); }
};
struct AvahiGroupFree {
    void operator()(AvahiEntryGroup* group) const { avahi_entry_group_free(group); }
};
struct AvahiTimeoutFree {
    const AvahiPoll* api = nullptr;
    void operator()(AvahiTimeout* timeout) const { api->timeout_free(timeout); }
};

class AvahiAdvertiser final : public Advertiser {
  public:
    AvahiAdvertiser();
    ~AvahiAdvertiser() override;
    AvahiAdvertiser(const AvahiAdvertiser&) = delete;
    AvahiAdvertiser& operator=(const AvahiAdvertiser&) = delete;

    void publish(const Service& service) override;
    void withdraw() override;

  private:
    // These run on the poll thread, or with the poll's lock held.
    void connect();
    void retryIn(unsigned milliseconds);
    void commit(AvahiClient* client);
    void takeAlternativeName();
    static void onClientState(AvahiClient* client, AvahiClientState state, void* self);
    static void onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
    static void onRetry(AvahiTimeout* timeout, void* self);

    // Freed in the reverse order, after the poll thread has stopped: a group before its client.
    std::unique_ptr<AvahiThreadedPoll, AvahiPollFree> poll_;
    std::unique_ptr<AvahiClient, AvahiClientFree> client_;
    std::unique_ptr<AvahiEntryGroup, AvahiGroupFree> group_;
    std::unique_ptr<AvahiTimeout, AvahiTimeoutFree> retry_;

    std::optional<Service> wanted_;
    /// The wanted name as a DNS label may hold it, or the alternative after a collision.
    std::string name_;
    bool reportedNoBus_ = false;
    bool reportedNoDaemon_ = false;
};

}  // namespace mirl::platform
