#pragma once
// The one model behind the menu panel, the settings window and the "Away from Home" window: a
// snapshot of everything they show, and the actions they call. It computes nothing: `refresh` reads
// every field again from its source, and the actions do their work elsewhere (the application
// delegate fills them in, the menu panel its own `close`).
//
// A field's setter stores a new value and tells every observer which field changed; a value equal to
// the stored one is stored without a word, so views hear only of real changes. Writing a field (a view's
// switch) only stores and notifies: nothing is sent or saved. Views that change a setting call the
// matching action, then `refresh`, which brings the field back to its source.
//
// Threads: the main thread only. `refresh` waits for three short calls onto the server's queue, so it
// must never run there or in work that the server's queue waits for.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MirlbeamHost/privacy/AwayCheck.h"
#include "MirlbeamHost/server/HostServer.h"
#include "MirlbeamHost/server/PairedPhones.h"
#include "kit/wire/AwayStatus.h"

namespace mirl {

class PanelModel {
  public:
    enum class Field {
        status,
        isSharing,
        activity,
        phones,
        problems,
        isChecked,
        canRecord,
        canControl,
        allowsTerminal,
        opensAtLogin,
        locking,
        allowsPrivacy,
        privacyBlocksInput,
        hasTailscaleApp,
        isOnTailscale,
    };

    /// Where `refresh` reads each field; each is called on the main thread.
    struct Sources {
        /// The user defaults "isPaused", "refusesPrivacy" and "privacyLeavesInput".
        std::function<bool(const char* key)> defaultsBoolean;
        /// Synchronous calls onto the server's queue.
        std::function<std::optional<HostServer::Activity>()> activity;
        std::function<std::vector<PairedPhone>()> phones;
        std::function<bool()> allowsTerminal;
        /// The availability check's last status (nothing before the first) and idle lock.
        std::function<std::optional<AwayStatus>()> awayStatus;
        std::function<AwayCheck::Locking()> locking;
        /// Starts a new availability check, for the windows that watch it.
        std::function<void()> refreshAway;
        std::function<bool()> canRecord;
        std::function<bool()> canControl;
        std::function<bool()> opensAtLogin;
        std::function<bool()> hasTailscaleApp;
    };

    /// The things the views ask for; each does nothing until it is filled in.
    struct Actions {
        std::function<void()> close = [] {};
        std::function<void()> pair = [] {};
        std::function<void(const PairedPhone&)> forget = [](const PairedPhone&) {};
        std::function<void(bool on)> share = [](bool) {};
        std::function<void(const AwayStatus::Problem&)> fix = [](const AwayStatus::Problem&) {};
        std::function<void(bool on)> allowTerminal = [](bool) {};
        std::function<void(bool on)> openAtLogin = [](bool) {};
        std::function<void()> allowRecording = [] {};
        std::function<void()> allowControl = [] {};
        std::function<void()> showSettings = [] {};
        std::function<void()> setUpAway = [] {};
        std::function<void()> openTailscale = [] {};
        // The panel's own calls on the server and the program.
        std::function<void()> disconnect = [] {};
        std::function<void(const std::string& bundleID, bool isOn)> setTab = [](const std::string&, bool) {};
        std::function<void()> openViewer = [] {};
        std::function<void()> quit = [] {};
    };

    explicit PanelModel(Sources sources);
    PanelModel(const PanelModel&) = delete;
    PanelModel& operator=(const PanelModel&) = delete;

    using Observer = std::function<void(Field changed)>;
    /// Keeps its observer told of every change for as long as it lives.
    using Observation = std::shared_ptr<const Observer>;
    [[nodiscard]] Observation observe(Observer observer);

    /// Reads every field but `status` from its source, in the order of `Field`.
    void refresh();
    /// Starts a new availability check; its result reaches the model through the delegate.
    void refreshAway() { sources_.refreshAway(); }
    /// The hidden switch of the viewer of other hosts, read anew at each call.
    /// The user default that shows the viewer of other hosts.
    static constexpr const char* viewerKey = "viewer";
    bool showsViewer() const { return sources_.defaultsBoolean(viewerKey); }

    Actions actions;

    const std::string& status() const { return status_; }
    bool isSharing() const { return isSharing_; }
    const std::optional<HostServer::Activity>& activity() const { return activity_; }
    const std::vector<PairedPhone>& phones() const { return phones_; }
    const std::vector<AwayStatus::Problem>& problems() const { return problems_; }
    bool isChecked() const { return isChecked_; }
    bool canRecord() const { return canRecord_; }
    bool canControl() const { return canControl_; }
    bool allowsTerminal() const { return allowsTerminal_; }
    bool opensAtLogin() const { return opensAtLogin_; }
    const AwayCheck::Locking& locking() const { return locking_; }
    bool allowsPrivacy() const { return allowsPrivacy_; }
    bool privacyBlocksInput() const { return privacyBlocksInput_; }
    bool hasTailscaleApp() const { return hasTailscaleApp_; }
    bool isOnTailscale() const { return isOnTailscale_; }

    void setStatus(std::string value) { set(status_, std::move(value), Field::status); }
    void setSharing(bool value) { set(isSharing_, value, Field::isSharing); }
    void setActivity(std::optional<HostServer::Activity> value) {
        set(activity_, std::move(value), Field::activity);
    }
    void setPhones(std::vector<PairedPhone> value) { set(phones_, std::move(value), Field::phones); }
    void setProblems(std::vector<AwayStatus::Problem> value) {
        set(problems_, std::move(value), Field::problems);
    }
    void setChecked(bool value) { set(isChecked_, value, Field::isChecked); }
    void setCanRecord(bool value) { set(canRecord_, value, Field::canRecord); }
    void setCanControl(bool value) { set(canControl_, value, Field::canControl); }
    void setAllowsTerminal(bool value) { set(allowsTerminal_, value, Field::allowsTerminal); }
    void setOpensAtLogin(bool value) { set(opensAtLogin_, value, Field::opensAtLogin); }
    void setLocking(AwayCheck::Locking value) { set(locking_, value, Field::locking); }
    void setAllowsPrivacy(bool value) { set(allowsPrivacy_, value, Field::allowsPrivacy); }
    void setPrivacyBlocksInput(bool value) { set(privacyBlocksInput_, value, Field::privacyBlocksInput); }
    void setHasTailscaleApp(bool value) { set(hasTailscaleApp_, value, Field::hasTailscaleApp); }
    void setOnTailscale(bool value) { set(isOnTailscale_, value, Field::isOnTailscale); }

  private:
    template <class T>
    void set(T& stored, T value, Field field) {
        if (stored == value) return;
        stored = std::move(value);
        notify(field);
    }
    void notify(Field field);

    Sources sources_;
    std::vector<std::weak_ptr<const Observer>> observers_;
    std::string status_ = "Starting…";
    bool isSharing_ = true;
    std::optional<HostServer::Activity> activity_;
    std::vector<PairedPhone> phones_;
    std::vector<AwayStatus::Problem> problems_;
    bool isChecked_ = false;
    bool canRecord_ = true;
    bool canControl_ = true;
    bool allowsTerminal_ = false;
    bool opensAtLogin_ = false;
    AwayCheck::Locking locking_;
    bool allowsPrivacy_ = true;
    bool privacyBlocksInput_ = true;
    bool hasTailscaleApp_ = false;
    bool isOnTailscale_ = false;
};

}  // namespace mirl
