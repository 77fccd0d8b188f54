/*
 * Reads back the form app's state by two ways: `contents` asks for a dump file and parses it,
 * while `waitForLine` and `lines` search the output printed so far. The searches keep no position
 * between calls, so a test takes a count from `lines` before an action and passes it as `after`.
 */
#include "tests/desktop/FormWindow.h"

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/fakes/Files.h"

namespace mirl::desktop {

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
    : CommandedApp(desktop, "form app", appID, {MIRL_FORM_APP, appID}, "Form", extra) {}

FormWindow::Contents FormWindow::contents() {
    // The app marks a finished dump with a file beside it, so a new number each time keeps an old
    // mark from passing for the new one.
    auto file = desktop_.folder() / ("form-" + std::to_string(++dumps_) + ".txt");
    if (!dump(file, 5s)) throw std::runtime_error("the form app wrote no dump");
    std::istringstream in(test::readFile(file));
    Contents c;
    std::string scroll;
    std::getline(in, c.field);
    std::getline(in, c.selected);
    std::getline(in, scroll);
    c.scroll = scroll.empty() ? 0 : std::stoi(scroll);
    // The text area's text comes last because it may hold line feeds; `getline` would stop at the
    // first.
    std::ostringstream rest;
    rest << in.rdbuf();
    c.notes = rest.str();
    return c;
}

std::optional<std::string> FormWindow::waitForLine(const std::string& prefix, std::size_t after,
                                                   Duration timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    do {
        auto found = linesStarting(process().output(), prefix);
        // With `after` 2 this gives `found[2]`, the third such line.
        if (found.size() > after) return found[after];
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

std::size_t FormWindow::lines(const std::string& prefix) const {
    return linesStarting(process().output(), prefix).size();
}

}  // namespace mirl::desktop
