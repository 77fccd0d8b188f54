// The pointer's shape while the device hovers: sampled 20 times a second, and sent only when it
// changed, so that an idle pointer costs no traffic. All of it on the cursor queue.

#include <cstring>

#include "MirlbeamHost/input/InputInjector.h"

namespace mirl {

void InputInjector::startCursorTimer() {
    if (cursorTimer_.isRunning()) return;
    lastCursor_.reset();
    cursorTimer_ = RepeatingTimer(services_.cursorQueue, cursorSampleInterval,
                                  cursorLifetime_([this] { sampleCursor(); }));
}

void InputInjector::stopCursorTimer() {
    cursorTimer_.cancel();
}

void InputInjector::sampleCursor() {
    auto shape = services_.cursorShapes.current();
    if (!shape || shape->png.empty()) return;
    // The key: the image, then the hot spot's two coordinates as they are stored.
    std::vector<std::uint8_t> key = shape->png;
    for (double v : {shape->hotX, shape->hotY}) {
        std::uint8_t bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        key.insert(key.end(), std::begin(bytes), std::end(bytes));
    }
    if (key == lastCursor_) return;
    lastCursor_ = std::move(key);
    if (!onCursor) return;
    msg::Cursor cursor;
    cursor.png = Bytes(shape->png.begin(), shape->png.end());
    cursor.width = float(shape->width);
    cursor.height = float(shape->height);
    cursor.hotX = float(shape->hotX);
    cursor.hotY = float(shape->hotY);
    onCursor(Message(std::move(cursor)));
}

}  // namespace mirl
