#pragma once
// Fakes of the platform services that the host's rules talk to: settings in memory, and an
// advertiser and a listener that record what they are asked.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/link/LinkParameters.h"
#include "kit/link/Listener.h"
#include "platform/Advertiser.h"
#include "platform/Defaults.h"
#include "platform/DisplaySleep.h"
#include "tests/fakes/FakeTransport.h"

namespace mirl::test {

class FakeDefaults final : public platform::Defaults {
  public:
    bool boolean(std::string_view key) const override {
        return values_.count(std::string(key)) && values_.at(std::string(key)) == "true";
    }
    void setBoolean(std::string_view key, bool value) override {
        values_[std::string(key)] = value ? "true" : "false";
    }
    std::optional<std::string> string(std::string_view key) const override {
        auto it = values_.find(std::string(key));
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void setString(std::string_view key, std::string_view value) override {
        values_[std::string(key)] = value;
    }
    bool contains(std::string_view key) const override { return values_.count(std::string(key)) > 0; }
    void remove(std::string_view key) override { values_.erase(std::string(key)); }

  private:
    std::map<std::string, std::string> values_;
};

class FakeAdvertiser final : public platform::Advertiser {
  public:
    void publish(const Service& service) override { published = service; }
    void withdraw() override { published.reset(); }
    std::optional<Service> published;
};

class FakeListener final : public Listener {
  public:
    explicit FakeListener(LinkParameters given) : parameters(std::move(given)) {}
    void start() override { started = true; }
    void cancel() override { cancelled = true; }

    /// A new connection arrives; the returned transport is what the server wraps.
    std::shared_ptr<FakeTransport> accept() {
        auto transport = std::make_shared<FakeTransport>();
        onConnection(transport);
        return transport;
    }
    void report(State state, std::optional<LinkError> error = std::nullopt) { onState(state, error); }

    LinkParameters parameters;
    bool started = false;
    bool cancelled = false;
};

/// Counts what the host asked of the display; refuses holds while `refuses` is set.
class FakeDisplaySleep final : public platform::DisplaySleep {
  public:
    void declareActivity() override { ++activities; }
    std::unique_ptr<Hold> keepAwake(std::string_view reason) override {
        if (refuses) return nullptr;
        lastReason = reason;
        return std::make_unique<Counted>(held);
    }

    int activities = 0;
    int held = 0;  ///< Holds alive now.
    bool refuses = false;
    std::string lastReason;

  private:
    struct Counted final : Hold {
        explicit Counted(int& count) : count_(count) { ++count_; }
        ~Counted() override { --count_; }
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;
        int& count_;
    };
};

}  // namespace mirl::test
