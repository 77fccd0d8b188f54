#include "bench/TwoPrograms.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace mirl::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TwoPrograms::TwoPrograms() {
    // The window manager fits a new window larger than the screen to it; asked again, it lets it be.
    big.app.command("resize " + big.size());
    if (!desktop::eventually([&] {
            auto now = big.app.now();
            return now.width == big.width && now.height == big.height;
        }))
        throw std::runtime_error("the window stays smaller than " + big.size());
    for (auto* window : {&small, &big}) {
        window->app.command("stamp " + std::to_string(window->firstStamp));
        window->drawn = std::make_unique<WindowStamp>(hosts.host.displayName(), window->app.window().id,
                                                      window->width, window->height);
    }
    // Both windows keep their own size: the viewer asks for no fitting of the patch app's windows.
    auto settings = fs::path(hosts.viewer.environment().at("XDG_CONFIG_HOME")) / "Mirlbeam" / "settings.ini";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << "[General]\nviewer=true\nfit.PatchApp=original\n";
}

std::string TwoPrograms::fail(const std::string& step) {
    return step + " failed; the viewer showed:\n" + (controls_ ? controls_->dump() : std::string()) +
           (viewer_ ? viewer_->output() : std::string());
}

void TwoPrograms::start() {
    hostName_ = hosts.hostName();
    // Both write when each key and picture passes each hop, for the key's road.
    const desktop::Environment stamps = {{"MIRLBEAM_LAG_STAMPS", "1"}};
    host_ = &hosts.startHost(stamps);
    if (!hosts.host.waitForWindow(desktop::pairingTitle, 15s)) throw std::runtime_error(host_->output());
    auto code = hosts.pairingCode();
    if (!code) throw std::runtime_error("no code on the host's screen");
    viewer_ = &hosts.startViewer(stamps);
    controls_.emplace(hosts.viewer, viewer_->pid());
    person_.emplace(hosts.viewer);
    hosts.openTheViewer(*controls_, *person_);
    if (!controls_->click(*person_, "Pair…", 20s)) throw std::runtime_error(fail("finding the host"));
    if (!controls_->frame("Pair with " + hostName_)) throw std::runtime_error(fail("the pairing page"));
    person_->type(*code);
    person_->key("Return");
    openFirstTab();
    fitTheView();
    addSecondTab();
}

void TwoPrograms::openFirstTab() {
    // The chooser's row names the app, then the window ("App, Title"); the add-a-tab menu, which
    // lists the same windows, names them otherwise.
    auto row = controls_->nameContaining(", " + small.app.window().title, 30s);
    if (!row || !controls_->click(*person_, *row)) throw std::runtime_error(fail("choosing the window"));
    auto view = controls_->frame("Remote window", 20s);
    if (!view) throw std::runtime_error(fail("the remote view"));
    view_ = *view;
}

void TwoPrograms::fitTheView() {
    auto window = hosts.viewer.waitForWindow(hostName_, 10s);
    if (!window) throw std::runtime_error(fail("the viewer's window"));
    // The window's client area grows or shrinks by what the view lacks or has over 1280x800.
    for (int attempt = 0; attempt < 5 && (view_.width != small.width || view_.height != small.height);
         ++attempt) {
        auto width = window->width + small.width - int(view_.width);
        auto height = window->height + small.height - int(view_.height);
        hosts.viewer.run({"xdotool", "windowsize", std::to_string(window->id), std::to_string(width),
                          std::to_string(height)});
        desktop::eventually(
            [&] {
                auto now = controls_->frame("Remote window", 1s);
                if (!now || *now == view_) return false;
                view_ = *now;
                return true;
            },
            3s);
        window = hosts.viewer.waitForWindow(hostName_, 1s);
    }
    if (!waitForStamp(small, small.firstStamp)) throw std::runtime_error(fail("the first picture"));
}

void TwoPrograms::addSecondTab() {
    // The menu lists the window without a tab first; the person takes it with the keys.
    if (!controls_->click(*person_, "Add a tab")) throw std::runtime_error(fail("the tab menu"));
    std::this_thread::sleep_for(500ms);
    person_->key("Down");
    person_->key("Return");
    std::vector<Rect> tabs;
    if (!desktop::eventually([&] { return (tabs = controls_->frames("PatchApp")).size() == 2; }))
        throw std::runtime_error(fail("the second tab"));
    tabs_[0] = tabs[0];
    tabs_[1] = tabs[1];
    if (!waitForStamp(big, big.firstStamp)) throw std::runtime_error(fail("the second tab's picture"));
    clickTab(small);
    if (!waitForStamp(small, small.firstStamp)) throw std::runtime_error(fail("the first tab again"));
}

Clock::time_point TwoPrograms::clickTab(const TextWindow& window) {
    auto& tab = tabs_[&window == &small ? 0 : 1];
    person_->moveTo(int(tab.midX()), int(tab.midY()));
    auto pressed = Clock::now();
    person_->press();
    person_->release();
    return pressed;
}

void TwoPrograms::focusView() {
    person_->click(int(view_.midX()), int(view_.midY()));
    std::this_thread::sleep_for(300ms);
}

bool TwoPrograms::waitForStamp(const TextWindow& window, int at, Duration patience) {
    auto until = Clock::now() + patience;
    while (Clock::now() < until) {
        if (auto shown = stamp(window); shown && *shown >= at && window.owns(*shown)) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

}  // namespace mirl::bench
