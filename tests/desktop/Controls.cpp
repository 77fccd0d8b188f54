/*
 * Reads a program's accessibility tree on a dedicated thread and turns what it finds into frames,
 * names and states for a test. The public calls wrap their question in a lambda, the reader's
 * queue carries it to the thread that owns the connections, and the caller blocks for the answer.
 * Calls with a timeout repeat the whole walk from the program's windows until something matches,
 * so no element is kept from one try to the next. Clicks use the tree only to learn where to point
 * the person's mouse.
 */
#include "tests/desktop/Controls.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/linux/atspi/AtspiAccessibility.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {
namespace {

using platform::AccessibleElement;

constexpr auto pollEvery = 50ms;
// Bounds the recursion of the tree walks: a window is level 0, and elements down to level 30 are
// still looked at.
constexpr int deepest = 30;

/// The session bus's variable is the process's: each reader holds this while its thread opens its
/// connections with its own desktop's address.
std::mutex environmentTaken;

}  // namespace

Environment accessibleEnvironment() {
    return {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

/// A thread that owns the connections to one desktop's accessibility bus and runs the test's asks in
/// order.
struct Controls::Reader {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> asks;
    bool ending = false;
    std::optional<platform::AtspiAccessibility> accessibility;
    std::thread thread;

    // Returns only after the thread has connected, so the first ask finds `accessibility` filled.
    Reader(const std::string& sessionBus, int pid) {
        std::promise<void> connected;
        thread = std::thread([this, sessionBus, pid, &connected] {
            {
                std::lock_guard taken(environmentTaken);
                ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
                // The application lookup below is made for its effect alone and its answer
                // dropped: it reaches the bus while this desktop's address is still in the
                // environment.
                accessibility.emplace(1.0);
                (void)accessibility->application(pid);
            }
            connected.set_value();
            loop();
            // Another reader may have put its own desktop's address in the variable since, so it
            // is set again before the teardown, which runs on the thread that made the object.
            std::lock_guard taken(environmentTaken);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
            accessibility.reset();
        });
        connected.get_future().wait();
    }
    // The flag changes under the mutex so that the thread cannot miss it between testing its
    // condition and going to sleep. The join comes before the members are destroyed, since the
    // thread uses them until it ends.
    ~Reader() {
        {
            std::lock_guard lock(mutex);
            ending = true;
        }
        wake.notify_one();
        thread.join();
    }

    void loop() {
        for (;;) {
            std::function<void()> ask;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return ending || !asks.empty(); });
                // An empty queue gets past the wait only when `ending` is set, so asks queued
                // before the end still run.
                if (asks.empty()) return;
                ask = std::move(asks.front());
                asks.pop_front();
            }
            // Runs with the mutex released, so a long walk of the tree does not hold up whoever
            // queues or ends.
            ask();
        }
    }

    // Blocks until the reader thread has run the question, which is why questions may capture the
    // caller's locals by reference. An exception thrown by the question is rethrown here, on the
    // caller's thread. A question must not ask again through this method: the thread would wait
    // for itself.
    template <class Answer>
    Answer ask(std::function<Answer(platform::Accessibility&)> question) {
        std::packaged_task<Answer()> task([&] { return question(*accessibility); });
        auto answer = task.get_future();
        {
            std::lock_guard lock(mutex);
            asks.emplace_back([&task] { task(); });
        }
        wake.notify_one();
        return answer.get();
    }
};

namespace {

using Found = Controls::Found;

/// The first element below `element` whose name `matches`, with a frame that has an area, depth first.
std::optional<Found> search(platform::Accessibility& accessibility, const AccessibleElement& element,
                            const std::function<bool(const std::string&)>& matches, int depth) {
    auto info = accessibility.info(element);
    if (!info) return std::nullopt;
    // A match without a usable frame does not end the branch: its children are still searched, so
    // a showing child can answer for a parent that has no area.
    if (matches(info->name) && info->frame && info->frame->width > 0 && info->frame->height > 0)
        return Found{info->name, *info->frame};
    if (depth == 0) return std::nullopt;
    for (const auto& child : accessibility.children(element))
        if (auto found = search(accessibility, child, matches, depth - 1)) return found;
    return std::nullopt;
}

// Goes on below a match, so a parent and a child with the same name both give a frame, the
// parent's first.
void collect(platform::Accessibility& accessibility, const AccessibleElement& element, std::string_view name,
             int depth, std::vector<Rect>& out) {
    auto info = accessibility.info(element);
    if (!info || depth < 0) return;
    if (info->name == name && info->frame && info->frame->width > 0 && info->frame->height > 0)
        out.push_back(*info->frame);
    for (const auto& child : accessibility.children(element))
        collect(accessibility, child, name, depth - 1, out);
}

/// The first element below `element` named `name` in `role`, depth first.
std::optional<std::pair<AccessibleElement, platform::AccessibleInfo>> lookUp(
    platform::Accessibility& accessibility, const AccessibleElement& element, std::string_view name,
    platform::AccessibleRole role, int depth) {
    auto info = accessibility.info(element);
    if (!info) return std::nullopt;
    // Unlike in `search`, the frame plays no part, so an element can be found here where a click
    // would have nowhere to land.
    if (info->name == name && info->role == role) return std::pair{element, *info};
    if (depth == 0) return std::nullopt;
    for (const auto& child : accessibility.children(element))
        if (auto found = lookUp(accessibility, child, name, role, depth - 1)) return found;
    return std::nullopt;
}

// Indents by two spaces a level, so an element two levels below its window starts after four
// spaces. Elements without a frame are written too.
void describe(platform::Accessibility& accessibility, const AccessibleElement& element, int depth,
              std::string& out) {
    auto info = accessibility.info(element);
    if (!info || depth > deepest) return;
    out += std::string(std::size_t(depth) * 2, ' ') + info->roleName + " \"" + info->name + "\"\n";
    for (const auto& child : accessibility.children(element)) describe(accessibility, child, depth + 1, out);
}

}  // namespace

Controls::Controls(TestDesktop& desktop, int pid)
    : desktop_(desktop),
      reader_(std::make_unique<Reader>(desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"), pid)),
      pid_(pid) {}

// Defaulted here, where `Reader` is a complete type; the header only declares it, and the
// unique_ptr needs the whole type to delete it.
Controls::~Controls() = default;

// The deadline is tested after each ask, so even a zero timeout looks once. With 120 ms and
// instant walks it looks at about 0, 50, 100 and 150 ms, then gives up.
std::optional<Controls::Found> Controls::find(const std::function<bool(const std::string&)>& matches,
                                              Duration timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto found = reader_->ask<std::optional<Found>>([&](platform::Accessibility& accessibility) {
            for (const auto& window : accessibility.windows(pid_))
                if (auto hit = search(accessibility, window, matches, deepest)) return hit;
            return std::optional<Found>();
        });
        if (found || std::chrono::steady_clock::now() > deadline) return found;
        std::this_thread::sleep_for(pollEvery);
    }
}

std::optional<Rect> Controls::frame(std::string_view name, Duration timeout) {
    auto found = find([&](const std::string& candidate) { return candidate == name; }, timeout);
    if (!found) return std::nullopt;
    return found->frame;
}

std::optional<std::string> Controls::nameContaining(std::string_view part, Duration timeout) {
    // An empty `part` is found in any name, so it would give the first element with a usable
    // frame.
    auto found = find([&](const std::string& candidate) { return candidate.find(part) != std::string::npos; },
                      timeout);
    if (!found) return std::nullopt;
    return found->name;
}

std::vector<Rect> Controls::frames(std::string_view name) {
    return reader_->ask<std::vector<Rect>>([&](platform::Accessibility& accessibility) {
        std::vector<Rect> out;
        for (const auto& window : accessibility.windows(pid_))
            collect(accessibility, window, name, deepest, out);
        return out;
    });
}

bool Controls::click(Person& person, std::string_view name, Duration timeout) {
    auto where = frame(name, timeout);
    if (!where) return false;
    // The casts cut to whole pixels: a middle of 22.5 is clicked at 22.
    person.click(static_cast<int>(where->midX()), static_cast<int>(where->midY()));
    return true;
}

// The wait for the keyboard starts a deadline of its own after the click, separate from the one
// spent finding the element. A failed xdotool run counts as not yet and is tried again.
bool Controls::focus(Person& person, std::string_view name, Duration timeout) {
    if (!click(person, name, timeout)) return false;
    // Keys go where the window manager has put the keyboard by the time they come.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto active = desktop_.capture({"xdotool", "getactivewindow", "getwindowpid"});
        if (active.succeeded() && active.output.find(std::to_string(pid_)) == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(pollEvery);
    }
}

// Finds the element and puts the question to it in one trip to the reader thread, so the element
// is used right where it was found. Only a missing element keeps the wait going: an answer of
// false is still an answer and ends it.
template <class Answer>
std::optional<Answer> Controls::askOf(
    std::string_view name, platform::AccessibleRole role, Duration timeout,
    const std::function<Answer(platform::Accessibility&, const AccessibleElement&,
                               const platform::AccessibleInfo&)>& question) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto answer = reader_->ask<std::optional<Answer>>([&](platform::Accessibility& accessibility) {
            for (const auto& window : accessibility.windows(pid_))
                if (auto hit = lookUp(accessibility, window, name, role, deepest))
                    return std::optional(question(accessibility, hit->first, hit->second));
            return std::optional<Answer>();
        });
        if (answer || std::chrono::steady_clock::now() > deadline) return answer;
        std::this_thread::sleep_for(pollEvery);
    }
}

// A press that is refused is not tried again; it comes back as false, just like an element that
// never appeared.
bool Controls::act(std::string_view name, platform::AccessibleRole role, Duration timeout) {
    return askOf<bool>(name, role, timeout,
                       [](platform::Accessibility& accessibility, const AccessibleElement& element,
                          const platform::AccessibleInfo&) { return accessibility.press(element); })
        .value_or(false);
}

// Tells the state at the first sight of the element and does not wait for it to change, so a test
// expecting a change has to ask again.
std::optional<bool> Controls::isChecked(std::string_view name, platform::AccessibleRole role,
                                        Duration timeout) {
    return askOf<bool>(name, role, timeout,
                       [](platform::Accessibility&, const AccessibleElement&,
                          const platform::AccessibleInfo& info) { return info.isChecked; });
}

std::optional<bool> Controls::isEnabled(std::string_view name, platform::AccessibleRole role,
                                        Duration timeout) {
    return askOf<bool>(name, role, timeout,
                       [](platform::Accessibility&, const AccessibleElement&,
                          const platform::AccessibleInfo& info) { return info.isEnabled; });
}

std::string Controls::dump() {
    return reader_->ask<std::string>([&](platform::Accessibility& accessibility) {
        std::string out;
        for (const auto& window : accessibility.windows(pid_)) describe(accessibility, window, 0, out);
        return out;
    });
}

}  // namespace mirl::desktop
