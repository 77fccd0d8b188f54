#include "tests/desktop/FormWindow.h"

#include <sys/stat.h>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/fakes/Files.h"

namespace mirl::desktop {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

}  // namespace

FormWindow::FormWindow(TestDesktop& desktop, const std::string& appID, const Environment& extra)
    : desktop_(desktop) {
    commands_ = desktop.folder() / (appID + ".commands");
    ::mkfifo(commands_.c_str(), 0600);
    process_ = &desktop.launch({MIRL_FORM_APP, appID, commands_.string()}, extra);
    auto found = desktop.waitForWindow("Form", 10s);
    if (!found) throw std::runtime_error("the form app showed no window:\n" + process_->output());
    window_ = *found;
    out_.open(commands_);
}

void FormWindow::command(const std::string& line) {
    out_ << line << '\n';
    out_.flush();
}

FormWindow::Contents FormWindow::contents() {
    auto file = desktop_.folder() / ("form-" + std::to_string(++dumps_) + ".txt");
    command("dump " + file.string());
    auto done = file;
    done += ".done";
    for (int i = 0; i < 250 && !fs::exists(done); ++i) std::this_thread::sleep_for(20ms);
    if (!fs::exists(done)) throw std::runtime_error("the form app wrote no dump");
    std::istringstream in(test::readFile(file));
    Contents c;
    std::string scroll;
    std::getline(in, c.field);
    std::getline(in, c.selected);
    std::getline(in, scroll);
    c.scroll = scroll.empty() ? 0 : std::stoi(scroll);
    std::ostringstream rest;
    rest << in.rdbuf();
    c.notes = rest.str();
    return c;
}

ClientWindow FormWindow::now() {
    for (const auto& w : desktop_.windows())
        if (w.id == window_.id) return w;
    return {};
}

std::optional<std::string> FormWindow::waitForLine(const std::string& prefix, std::size_t after,
                                                   Duration timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    do {
        auto found = linesStarting(process_->output(), prefix);
        if (found.size() > after) return found[after];
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

std::size_t FormWindow::lines(const std::string& prefix) const {
    return linesStarting(process_->output(), prefix).size();
}

}  // namespace mirl::desktop
