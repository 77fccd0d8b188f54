// How `X11InputPoster` types text: the layout's own keys where it has the character, spare keys in
// batches for the rest, and a wait for the app before each change of the map.

#include <algorithm>
#include <thread>
#include <unordered_map>

#include "platform/linux/x11/X11InputPoster.h"

namespace mirl::platform::x11 {

namespace {

/// For an app that answers no ping: the pause before each new batch, and before the map goes back.
constexpr std::chrono::milliseconds pausePerBatch{50};
constexpr std::chrono::milliseconds pauseBeforeRestoring{300};

using Strokes = std::vector<std::optional<KeyStroke>>;

/// The layout's stroke for each code point; nothing for those that need a spare key.
Strokes layoutStrokes(const Keymap& keymap, std::uint32_t group, const std::vector<char32_t>& points) {
    std::unordered_map<char32_t, std::optional<KeyStroke>> known;
    Strokes strokes;
    strokes.reserve(points.size());
    for (char32_t point : points) {
        auto found = known.find(point);
        if (found == known.end()) found = known.emplace(point, keymap.strokeFor(point, group)).first;
        strokes.push_back(found->second);
    }
    return strokes;
}

/// The next characters for spare keys from `from` on, each once, at most `capacity` of them.
std::vector<char32_t> nextBatch(const std::vector<char32_t>& points, const Strokes& layout, std::size_t from,
                                std::size_t capacity) {
    std::vector<char32_t> batch;
    for (std::size_t i = from; i < points.size() && batch.size() < capacity; ++i) {
        if (!layout[i] && std::ranges::find(batch, points[i]) == batch.end()) batch.push_back(points[i]);
    }
    return batch;
}

}  // namespace

bool X11InputPoster::awaitApp(WindowID window, bool answersPings, std::chrono::milliseconds pause) {
    // Once the server has taken the keys, it has put them in the app's queue ahead of the ping.
    sync();
    if (answersPings) return ping_.ping(window, answerTimeout);
    std::this_thread::sleep_for(pause);
    return true;
}

bool X11InputPoster::awaitWindow(WindowID window) {
    std::scoped_lock hold(lock_);
    return awaitApp(window, ping_.answers(window), pausePerBatch);
}

bool X11InputPoster::stoppedAnswering(WindowID window) {
    return ping_.isSilent(window);
}

bool X11InputPoster::typeText(WindowID window, std::string_view text) {
    std::scoped_lock hold(lock_);
    xcb_connection_t* c = x_->get();
    auto keymap = keymaps_.current(c);
    auto state = keymap ? keymap->state(c) : std::nullopt;
    if (!state) return false;
    auto shift = keymap->keyWithSymbol(XKB_KEY_Shift_L);
    // Caps Lock goes off and on again as a person would do it, with its key.
    Keycode capsLock = 0;
    if (state->capsLocked) capsLock = keymap->keyWithSymbol(XKB_KEY_Caps_Lock).value_or(0);
    if (!shift || (state->capsLocked && capsLock == 0)) return false;
    bool answersPings = ping_.answers(window);
    // An app that has not read what it was sent before gets nothing more until it has.
    if (answersPings && ping_.isSilent(window)) return false;
    auto points = codePoints(text);
    Strokes layout = layoutStrokes(*keymap, state->group, points);
    if (!spareKeys_) spareKeys_.emplace(display_, keymap->emptyKeys());
    if (capsLock != 0) strike({capsLock, false}, *shift);

    bool typed = true;
    bool answered = true;
    for (std::size_t i = 0; i < points.size() && typed; ++i) {
        auto stroke = layout[i] ? layout[i] : spareKeys_->strokeFor(points[i]);
        if (!stroke) {
            auto batch = nextBatch(points, layout, i, spareKeys_->capacity());
            if (!batch.empty()) answered = awaitApp(window, answersPings, pausePerBatch);
            typed = !batch.empty() && answered && spareKeys_->map(batch);
            stroke = spareKeys_->strokeFor(points[i]);
        }
        if (typed && stroke) strike(*stroke, *shift);
        typed = typed && stroke;
    }

    // The app reads the last keys before the map and Caps Lock go back. One that did not answer is
    // not waited for a second time: the map goes back at once, whatever it makes of the keys later.
    bool remapped = spareKeys_->isMapped();
    if (answered)
        typed =
            awaitApp(window, answersPings, remapped ? pauseBeforeRestoring : std::chrono::milliseconds{0}) &&
            typed;
    if (remapped) typed = spareKeys_->restore() && typed;
    if (capsLock != 0) strike({capsLock, false}, *shift);
    sync();
    return typed;
}

}  // namespace mirl::platform::x11
