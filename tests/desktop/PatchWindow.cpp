#include "tests/desktop/PatchWindow.h"

#include <sys/stat.h>

#include <stdexcept>
#include <thread>

namespace mirl::desktop {

namespace fs = std::filesystem;

PatchWindow::PatchWindow(TestDesktop& desktop, const std::string& title, const std::string& size)
    : desktop_(desktop) {
    commands_ = desktop.folder() / (title + ".commands");
    ::mkfifo(commands_.c_str(), 0600);
    process_ = &desktop.launch({MIRL_PATCH_APP, title, size, commands_.string()});
    auto found = desktop.waitForWindow(title, 10s);
    if (!found) throw std::runtime_error("the patch app showed no window:\n" + process_->output());
    window_ = *found;
    // Opened for writing only now: the app holds the reading end, so this does not block.
    out_.open(commands_);
}

void PatchWindow::command(const std::string& line) {
    out_ << line << '\n';
    out_.flush();
}

RgbPicture PatchWindow::picture() {
    // Named after the window too: another window of the app on the desktop dumps its own.
    auto file =
        desktop_.folder() / ("dump-" + std::to_string(window_.id) + "-" + std::to_string(++dumps_) + ".ppm");
    command("dump " + file.string());
    auto done = file;
    done += ".done";
    for (int i = 0; i < 100 && !fs::exists(done); ++i) std::this_thread::sleep_for(20ms);
    return readPicture(file);
}

int PatchWindow::sizeChanges() const {
    auto text = process_->output();
    int count = 0;
    for (std::size_t at = 0; (at = text.find("size ", at)) != std::string::npos; ++at) ++count;
    return count;
}

ClientWindow PatchWindow::now() {
    for (const auto& w : desktop_.windows())
        if (w.id == window_.id) return w;
    return {};
}

}  // namespace mirl::desktop
