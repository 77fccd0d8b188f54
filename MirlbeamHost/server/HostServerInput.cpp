// The device's input rows: each needs a stream, and hands the gesture or key action to the injector,
// in the order the messages arrived. Taps also tell the device when they landed in a text field, and
// the caret goes back while the device types.

#include "MirlbeamHost/server/HostServer.h"
#include "kit/base/LagStamps.h"
#include "kit/base/Log.h"
#include "kit/base/Text.h"
#include "kit/wire/KeyCodes.h"

namespace mirl {

// handleInput returns true for every input row, even one dropped for want of a stream, so
// handleClientMessage looks no further. Each action takes along the stream that was current when
// its message arrived, so a window picked meanwhile doesn't receive it. textFieldTapped and
// caretArrived carry news the other way, and both drop it when its stream is no longer stream_.
bool HostServer::handleInput(const Message& message) {
    if (const auto* typing = message.as<msg::Typing>()) {
        // Handled before the stream check, so the typing state is kept even when nothing streams.
        // Clearing lastCaret_ lets the first caret of a new spell of typing go out even if it
        // equals the last one sent.
        isTyping_ = typing->isTyping;
        lastCaret_.reset();
        input_->setTyping(typing->isTyping ? stream_ : nullptr);
        return true;
    }
    if (const auto* drag = message.as<msg::Drag>()) {
        // Phases 1, 2 and 3 log as began, changed and ended, and 0 as an empty name. This only
        // logs; the drag itself is handled further down.
        static constexpr const char* phases[] = {"", "began", "changed", "ended"};
        log("server").debug("drag {} {} {}", phases[int(drag->phase) % 4], drag->point.x, drag->point.y);
    }
    // Must name every type the chain below handles: one missing here would return false and never
    // reach its branch.
    bool isInput = message.is<msg::Tap>() || message.is<msg::Click>() || message.is<msg::Drag>() ||
                   message.is<msg::Scroll>() || message.is<msg::Wheel>() || message.is<msg::Hover>() ||
                   message.is<msg::Key>() || message.is<msg::PressKey>() || message.is<msg::Shortcut>() ||
                   message.is<msg::TypeText>() || message.is<msg::ToggleSidebar>();
    if (!isInput) return false;
    if (!stream_) return true;
    auto stream = stream_;
    auto& input = *input_;
    if (const auto* tap = message.as<msg::Tap>()) {
        // A tap is a click with button 0, count 1 and no modifiers. The point is copied because
        // the action may run after the message is gone.
        input.post([this, &input, point = tap->point, stream] {
            input.click(point, 0, 1, {}, stream, [this, stream] { textFieldTapped(stream); });
        });
    } else if (const auto* click = message.as<msg::Click>()) {
        input.post([&input, c = *click, stream] {
            input.click(c.point, c.button, c.count, c.modifiers, stream, [] {});
        });
    } else if (const auto* drag = message.as<msg::Drag>()) {
        input.post([&input, d = *drag, stream] { input.drag(d.phase, d.point, d.modifiers, stream); });
    } else if (const auto* scroll = message.as<msg::Scroll>()) {
        input.scroll(scroll->scroll, stream);
    } else if (const auto* wheel = message.as<msg::Wheel>()) {
        input.wheel(wheel->step, stream);
    } else if (const auto* hover = message.as<msg::Hover>()) {
        input.hover(hover->point, stream);
    } else if (message.is<msg::ToggleSidebar>()) {
        input.toggleSidebar(stream);
    } else if (const auto* key = message.as<msg::Key>()) {
        lag::stamp("key read");
        input.keyboard(stream, [code = key->code, modifiers = key->modifiers](Keyboard& keys) {
            keys.press(code, modifiers);
        });
    } else if (const auto* press = message.as<msg::PressKey>()) {
        input.keyboard(stream, [code = KeyCodes::wireCode(press->key), modifiers = press->modifiers](
                                   Keyboard& keys) { keys.press(code, modifiers); });
    } else if (const auto* shortcut = message.as<msg::Shortcut>()) {
        // Only one character makes a shortcut; its key is the one that types it without Shift.
        if (characters(shortcut->key).size() == 1) {
            input.keyboard(stream,
                           [key = shortcut->key.str(), modifiers = shortcut->modifiers](Keyboard& keys) {
                               // The key code is looked up when the action runs; a character for
                               // which none is found presses nothing.
                               if (auto code = keys.keyCode(key)) keys.press(*code, modifiers);
                           });
        }
    } else if (const auto* text = message.as<msg::TypeText>()) {
        input.keyboard(stream, [deleting = text->deleting, inserting = text->inserting.str()](
                                   Keyboard& keys) { keys.type(deleting, inserting); });
    }
    return true;
}

void HostServer::textFieldTapped(const std::shared_ptr<WindowStream>& stream) {
    // stream_ belongs to the server queue, so the comparison waits until it runs there.
    queue_.async(lifetime_([this, stream] {
        if (stream == stream_) sendToClient(msg::TextFieldTapped{});
    }));
}

void HostServer::caretArrived(const std::shared_ptr<WindowStream>& stream, const CaretStatus& status) {
    if (!isTyping_ || stream != stream_) return;
    // lastCaret_ is empty after a typing change and equals no status then; afterwards only a
    // changed caret is sent.
    if (lastCaret_ == status) return;
    lastCaret_ = status;
    sendToClient(msg::Caret{status});
}

}  // namespace mirl
