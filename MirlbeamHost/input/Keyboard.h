#pragma once
// Keys and text posted into the shared window, bound to its window and process for one key action.
//
// X11 sends keys to whichever window has the keyboard focus, not to a process, so every post first
// asks `mayPost`: the focus must be in the shared app and the screen unlocked, or the keys are
// dropped rather than typed somewhere else. Once a piece of text does not go in, because the app
// stopped answering, the rest of the action is dropped.
//
// Threads: the input queue, for the length of one key action.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/Clock.h"
#include "kit/wire/Input.h"
#include "platform/InputPoster.h"

namespace mirl {

class Keyboard {
  public:
    /// A pause after each key press or piece of text that went out, so that apps keep up.
    static constexpr Duration keyPause = 1500us;
    /// Deletions in one message are capped here.
    static constexpr int maxDeletions = 5000;
    /// Text goes out in pieces of at most this many UTF-16 code units; a longer character goes alone.
    static constexpr std::size_t pieceUnits = 20;

    Keyboard(platform::InputPoster& poster, platform::WindowID window, std::function<bool()> mayPost,
             SleepFunction sleep)
        : poster_(poster), window_(window), mayPost_(std::move(mayPost)), sleep_(std::move(sleep)) {}

    /// Deletes `deleting` characters before the caret, then types `inserting`; line breaks become
    /// Shift-Return.
    void type(std::uint16_t deleting, std::string_view inserting);
    /// Text without line breaks, in pieces.
    void send(std::string_view text);
    /// One press and release of the key at a wire position, with these modifiers held.
    void press(std::uint16_t code, KeyModifiers modifiers);
    /// The key that types this one character without Shift; nothing for any other text.
    std::optional<std::uint16_t> keyCode(std::string_view character);

  private:
    void flush(std::string& piece);

    platform::InputPoster& poster_;
    platform::WindowID window_;
    std::function<bool()> mayPost_;
    SleepFunction sleep_;
    /// A piece of text did not go in: nothing more of this action is posted.
    bool stopped_ = false;
};

/// True when the character (one grapheme) is a line break: its first scalar is one of U+000A to
/// U+000D, U+0085, U+2028 and U+2029. A carriage return and line feed together are one.
bool isLineBreak(std::string_view character);

}  // namespace mirl
