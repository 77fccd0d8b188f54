#pragma once
// The advertisement on the Avahi daemon, through its client library on a poll thread of its own.
//
// Threads: `publish` and `withdraw` take the poll's lock and return at once; everything else runs on
// the poll thread, which the daemon's answers wake. The client outlives the daemon's and the bus's
// coming and going (`AvahiClientLoop`); the advertisement is made again with each new daemon. When
// the name is taken on the network, the daemon's alternative ("Name #2") is used.

#include <avahi-client/publish.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/Advertiser.h"
#include "platform/linux/avahi/AvahiClientLoop.h"

namespace mirl::platform {

struct AvahiGroupFree {
    void operator()(AvahiEntryGroup* group) const { avahi_entry_group_free(group); }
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
    void commit(AvahiClient* client);
    void takeAlternativeName();
    static void onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);

    // The group is freed first, after the poll thread has stopped, and before its client.
    AvahiClientLoop loop_;
    std::unique_ptr<AvahiEntryGroup, AvahiGroupFree> group_;

    std::optional<Service> wanted_;
    /// The wanted name as a DNS label may hold it, or the alternative after a collision.
    std::string name_;
};

}  // namespace mirl::platform
