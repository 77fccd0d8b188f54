/*
 * Starts an app that listens on a named pipe and steers it by writing lines there. The constructor
 * makes the pipe, launches the app and waits for its window before it opens the writing end. After
 * that commands flow one way only, and what the app did is seen through the desktop's window list
 * or a marker file.
 */
#include "tests/desktop/CommandedApp.h"

#include <sys/stat.h>

#include <stdexcept>
#include <thread>

namespace mirl::desktop {

namespace fs = std::filesystem;

CommandedApp::CommandedApp(TestDesktop& desktop, const std::string& what, const std::string& pipeName,
                           Argv argv, const std::string& title, const Environment& extra)
    : desktop_(desktop) {
    commands_ = desktop.folder() / (pipeName + ".commands");
    ::mkfifo(commands_.c_str(), 0600);
    argv.push_back(commands_.string());
    process_ = &desktop.launch(argv, extra);
    auto found = desktop.waitForWindow(title, 10s);
    if (!found) throw std::runtime_error("the " + what + " showed no window:\n" + process_->output());
    window_ = *found;
    // Opened for writing only now: the app holds the reading end, so this does not block.
    out_.open(commands_);
}

void CommandedApp::command(const std::string& line) {
    out_ << line << '\n';
    out_.flush();
}

ClientWindow CommandedApp::now() {
    for (const auto& w : desktop_.windows())
        if (w.id == window_.id) return w;
    return {};
}

bool CommandedApp::dump(const fs::path& file, Duration timeout) {
    command("dump " + file.string());
    auto done = file;
    done += ".done";
    constexpr auto step = 20ms;
    // A marker already there ends the wait at once, so each dump needs a file name of its own.
    for (auto waited = Duration::zero(); waited < timeout && !fs::exists(done); waited += step)
        std::this_thread::sleep_for(step);
    return fs::exists(done);
}

}  // namespace mirl::desktop
