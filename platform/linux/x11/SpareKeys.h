#pragma once
// Keycodes that carry nothing, lent for a moment to characters the layout lacks: two characters a
// key, the second one typed with Shift. The keys are taken once and reused for each batch, and go
// back to carrying nothing when restored or when the owner goes.
//
// The keys change through XKB, all in one request, over an Xlib connection of its own: XKB's map
// requests are far simpler there, and one request makes one notice for every client of the server
// (the window manager regrabs its keys on each), where one core request per key would make dozens.
// Each client reads the new map before its next key event. Keys typed before a change must have been read by
// then: the caller waits for the app before calling `map` or `restore`.
//
// Threads: one at a time. Failures are false; an X error never ends the process.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11/Keymap.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name, kept out of this header

namespace mirl::platform::x11 {

class SpareKeys {
  public:
    /// Lends at most `maximumKeys` of `emptyKeys`, changing the map over a connection to `display`
    /// (":N"; `$DISPLAY` when empty). Without one, `map` and `restore` fail.
    SpareKeys(const std::string& display, std::vector<Keycode> emptyKeys);
    ~SpareKeys();
    SpareKeys(const SpareKeys&) = delete;
    SpareKeys& operator=(const SpareKeys&) = delete;

    /// Keys lent at most; two characters each make the batch of 36 that typing uses.
    static constexpr std::size_t maximumKeys = 18;

    /// How many characters one batch can hold; 0 when no key is empty.
    std::size_t capacity() const { return 2 * keys_.size(); }
    /// Puts `characters` (at most `capacity()`) on the keys in place of what they carried.
    bool map(const std::vector<char32_t>& characters);
    /// The key of a character of the current batch.
    std::optional<KeyStroke> strokeFor(char32_t character) const;
    /// Whether any key carries a character now.
    bool isMapped() const { return !batch_.empty(); }
    /// Empties every key again.
    bool restore();

  private:
    /// Writes two symbols for each key; a key whose both are none goes back to carrying nothing.
    bool write(const std::vector<std::uint32_t>& symbols);

    struct Closer {
        void operator()(_XDisplay* display) const;
    };
    std::unique_ptr<_XDisplay, Closer> display_;
    std::vector<Keycode> keys_;
    std::vector<char32_t> batch_;
};

}  // namespace mirl::platform::x11
