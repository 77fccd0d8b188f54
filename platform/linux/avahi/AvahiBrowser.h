#pragma once
// Browses for one service type on the Avahi daemon, in the default domain and every browsing domain
// the daemon knows, and resolves each service to its IPv4 address, port and TXT record.
//
// Threads: `start` takes the poll's lock and returns at once; the daemon's answers are handled on the
// poll thread, which posts each new whole set to the caller's queue, which must outlive the browser. A
// resolver stays open while its service is there, so a changed TXT record or address is reported too. A
// service that cannot be resolved is left out and tried again a little later. When the daemon stops, every
// service goes (an empty set is reported), and they come back with the next daemon.

#include <avahi-client/lookup.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ServiceBrowser.h"
#include "platform/linux/avahi/AvahiClientLoop.h"

namespace mirl::platform {

class AvahiBrowser final : public ServiceBrowser {
  public:
    AvahiBrowser();
    ~AvahiBrowser() override;
    AvahiBrowser(const AvahiBrowser&) = delete;
    AvahiBrowser& operator=(const AvahiBrowser&) = delete;

    void start(const std::string& type, Queue& queue, Results onResults) override;

  private:
    struct DomainBrowserFree {
        void operator()(AvahiDomainBrowser* browser) const { avahi_domain_browser_free(browser); }
    };
    struct BrowserFree {
        void operator()(AvahiServiceBrowser* browser) const { avahi_service_browser_free(browser); }
    };
    struct ResolverFree {
        void operator()(AvahiServiceResolver* resolver) const { avahi_service_resolver_free(resolver); }
    };
    /// What the daemon tells one service apart by: interface, name, type and domain.
    using Key = std::tuple<AvahiIfIndex, std::string, std::string, std::string>;
    struct Service {
        /// Nothing while it waits to be tried again.
        std::unique_ptr<AvahiServiceResolver, ResolverFree> resolver;
        std::optional<Found> found;
    };

    // These run on the poll thread, or with the poll's lock held.
    void browse(AvahiClient* client);
    void browseDomain(AvahiClient* client, const std::string& domain);
    void resolve(AvahiClient* client, const Key& key, Service& service);
    void armRetry();
    void forgetAll();
    void report();
    static void onDomain(AvahiDomainBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                         const char* domain, AvahiLookupResultFlags, void* self);
    static void onService(::AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol,
                          AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                          AvahiLookupResultFlags, void* self);
    static void onResolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                           AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                           const char* hostName, const AvahiAddress* address, std::uint16_t port,
                           AvahiStringList* txt, AvahiLookupResultFlags, void* self);
    static void onRetry(AvahiTimeout* timeout, void* self);

    // Freed first, after the poll thread has stopped, and before their client.
    AvahiClientLoop loop_;
    std::unique_ptr<AvahiDomainBrowser, DomainBrowserFree> domains_;
    std::map<std::string, std::unique_ptr<::AvahiServiceBrowser, BrowserFree>> browsers_;
    std::map<Key, Service> services_;
    /// Makes the failed resolvers again.
    AvahiTimeoutOwner retry_;

    std::string type_;
    Queue* queue_ = nullptr;
    Results onResults_;
    std::vector<Found> reported_;
    bool started_ = false;
};

}  // namespace mirl::platform
