// Window capture on a real X server, under a window manager without a compositor and under one with
// it: the captured window is this test's own, painted by the server in known colours, with its menus
// beside and over it, while a window of another process lies on top.

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "MirlbeamHost/picture/CaptureGeometry.h"
#include "kit/base/AsioQueue.h"
#include "platform/linux/x11/X11WindowCapturer.h"
#include "tests/desktop/Person.h"
#include "tests/desktop/TestDesktop.h"

namespace mirl::desktop {
namespace {

using platform::CapturedFrame;
using platform::CaptureSettings;

// Colours are 0xRRGGBB, the form in which pixel() returns them, so a window's background and a
// captured pixel compare directly.
constexpr std::uint32_t blue = 0x0000ff;
constexpr std::uint32_t red = 0xff0000;
constexpr std::uint32_t green = 0x00ff00;
constexpr std::uint32_t black = 0x000000;
/// Half-transparent green, premultiplied, as a 32-bit visual holds it.
constexpr std::uint32_t glassGreen = 0x80008000;

/// This test process as an app: its windows are painted by the server from their background colour,
/// so they need no event loop to show.
class OwnApp {
  public:
    explicit OwnApp(const TestDesktop& desktop)
        : connection_(xcb_connect(desktop.displayName().c_str(), nullptr)) {
        // xcb_connect gives a connection object even when it fails, so the error has to be asked
        // for.
        if (xcb_connection_has_error(connection_)) throw std::runtime_error("no connection");
        // Points into the setup data that the connection owns, and so is valid until the
        // destructor disconnects.
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    // Disconnecting also makes the server destroy the windows created here.
    ~OwnApp() { xcb_disconnect(connection_); }
    // A copy would disconnect the same connection a second time.
    OwnApp(const OwnApp&) = delete;
    OwnApp& operator=(const OwnApp&) = delete;

    /// A window that the window manager manages, blue with a red 40 x 40 patch at (10, 10).
    xcb_window_t window(const std::string& title, int width, int height) {
        std::uint32_t values[] = {blue};
        auto window = create(screen_->root, 0, 0, width, height, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        std::uint32_t patchColour[] = {red};
        patch_ = create(window, 10, 10, 40, 40, XCB_CW_BACK_PIXEL, patchColour);
        // A child mapped under an unmapped parent stays invisible, so the patch appears together
        // with its window and not after it.
        xcb_map_window(connection_, patch_);
        xcb_map_window(connection_, window);
        sync();
        return window;
    }
    /// Another managed window of the app, in a solid colour; a dialog when it is transient for `parent`.
    xcb_window_t second(const std::string& title, int width, int height, std::uint32_t colour,
                        xcb_window_t parent = 0) {
        std::uint32_t values[] = {colour};
        auto window = create(screen_->root, 0, 0, width, height, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        // WM_TRANSIENT_FOR is what marks the window as a dialog of `parent`. Without it this is
        // one more independent window of the same process.
        if (parent)
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR,
                                XCB_ATOM_WINDOW, 32, 1, &parent);
        xcb_map_window(connection_, window);
        sync();
        return window;
    }
    /// A menu: override-redirect, at a place of its own choosing, in a solid colour.
    xcb_window_t menu(int x, int y, int width, int height, std::uint32_t colour) {
        // The values must follow the order of the mask's bits: the background pixel first, then
        // override-redirect, whose 1 keeps the window manager from placing or framing the menu.
        std::uint32_t values[] = {colour, 1};
        auto menu =
            create(screen_->root, x, y, width, height, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, menu);
        sync();
        return menu;
    }
    /// A menu of a 32-bit visual, whose pixel carries alpha.
    xcb_window_t glassMenu(int x, int y, int width, int height, std::uint32_t pixel) {
        // Looks through the depths the screen allows for one of 32 bits and takes its first
        // visual. Zero is no valid visual, so it stands for none found.
        xcb_visualid_t visual = 0;
        for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem; xcb_depth_next(&depths)) {
            if (depths.data->depth != 32) continue;
            auto visuals = xcb_depth_visuals_iterator(depths.data);
            if (visuals.rem) visual = visuals.data->visual_id;
        }
        if (!visual) throw std::runtime_error("no 32-bit visual");
        xcb_colormap_t colormap = xcb_generate_id(connection_);
        xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual);
        xcb_window_t menu = xcb_generate_id(connection_);
        // Background, border, override-redirect and colormap, in the order of the mask's bits.
        // Border and colormap are required here: the depth differs from the root's, and the server
        // refuses a window that would inherit them from a parent of another depth.
        std::uint32_t values[] = {pixel, 0, 1, colormap};
        xcb_create_window(
            connection_, 32, menu, screen_->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
            static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        xcb_map_window(connection_, menu);
        sync();
        return menu;
    }
    /// Paints the window's patch anew in `colour`.
    void recolourPatch(std::uint32_t colour) {
        // A new background colour does not repaint what is already on screen. Clearing does, and a
        // width and height of 0 reach to the window's far edges. window() must have run before, as
        // it creates the patch.
        xcb_change_window_attributes(connection_, patch_, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(connection_, 0, patch_, 0, 0, 0, 0);
        sync();
    }
    // `values` needs one entry for each bit set in `mask`, in the order of the bits. For a managed
    // window this is a request that the window manager may change or carry out later, so tests
    // read the real place afterwards.
    void configure(xcb_window_t window, std::uint16_t mask, std::vector<std::uint32_t> values) {
        xcb_configure_window(connection_, window, mask, values.data());
        sync();
    }
    void unmap(xcb_window_t window) {
        xcb_unmap_window(connection_, window);
        sync();
    }
    void map(xcb_window_t window) {
        xcb_map_window(connection_, window);
        sync();
    }
    // Child windows go with their parent: once the main window is destroyed, the patch is gone as
    // well.
    void destroy(xcb_window_t window) {
        xcb_destroy_window(connection_, window);
        sync();
    }

  private:
    // Depth and visual are the root's, so a plain 0xRRGGBB pixel works as background. The window
    // is not shown until it is mapped.
    xcb_window_t create(xcb_window_t parent, int x, int y, int width, int height, std::uint32_t mask,
                        const std::uint32_t* values) {
        xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, mask, values);
        return window;
    }
    void sync() {
        // Asks for a reply only to wait for it: the server handles a connection's requests in
        // order, so everything sent before has been carried out. This does not wait for the window
        // manager's reaction.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t patch_ = 0;
};

// Reads four bytes at y * stride + x * 4; with a stride of 1440, the pixel (20, 20) lies at byte
// 28880. The stride is used because rows may be longer than the width. Blue's bytes ff 00 00 ff
// read as 0xff0000ff on a little-endian machine, and the mask drops the top byte. The frame must
// have pixels and the point must lie inside, so predicates check complete() first.
std::uint32_t pixel(const CapturedFrame& frame, int x, int y) {
    auto plane = frame.pixels->plane(0);
    const auto* row = plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride;
    std::uint32_t bgra = 0;
    std::memcpy(&bgra, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof bgra);
    return bgra & 0xffffff;
}

// Compares blue, green and red one after the other and allows each a difference of 2, since
// blending may round either way: 0x00807f matches 0x01817f but not 0x00837f.
bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 2) return false;
    }
    return true;
}

/// Everything the capture delivers, as it arrives on the delivery queue.
class Received {
  public:
    // The returned function keeps a pointer to this object, which must therefore outlive the
    // capture. Each stored frame also holds on to its pixels, and so counts against the capture's
    // queue depth until releaseAll().
    std::function<void(CapturedFrame)> onFrame() {
        return [this](CapturedFrame frame) {
            std::lock_guard lock(mutex_);
            frames_.push_back(std::move(frame));
            changed_.notify_all();
        };
    }
    std::function<void(std::string)> onStopped() {
        return [this](std::string sentence) {
            std::lock_guard lock(mutex_);
            stops_.push_back(std::move(sentence));
            changed_.notify_all();
        };
    }
    /// The first frame from now on that passes `test`; throws after `timeout`.
    CapturedFrame next(const std::function<bool(const CapturedFrame&)>& test, Duration timeout = 3s) {
        // Goes on where the last call ended, so frames that arrived in between count too. Frames
        // that fail `test` are passed over for good: with frames 0 to 4 and seen_ at 2, a match at
        // 3 returns that frame and leaves seen_ at 4. `test` runs with the mutex held and must not
        // call back into this object.
        std::unique_lock lock(mutex_);
        bool found = changed_.wait_for(lock, timeout, [&] {
            for (; seen_ < frames_.size(); ++seen_) {
                if (test(frames_[seen_])) return true;
            }
            return false;
        });
        if (!found) throw std::runtime_error("no such frame arrived");
        return frames_[seen_++];
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    // Copies the frames from index `first`, which must not exceed count(), without moving the
    // place where next() goes on. The copies hold the pixels as well.
    std::vector<CapturedFrame> since(std::size_t first) {
        std::lock_guard lock(mutex_);
        return {frames_.begin() + static_cast<std::ptrdiff_t>(first), frames_.end()};
    }
    std::vector<std::string> stops() {
        std::lock_guard lock(mutex_);
        return stops_;
    }
    /// Waits until no frame came for `quiet`.
    void settle(Duration quiet = 500ms) {
        // Compares the count before and after each pause and begins again when it grew. It ends
        // only when the stream falls silent, which the capture does once its repeats are over.
        for (auto before = count();; before = count()) {
            std::this_thread::sleep_for(quiet);
            if (count() == before) return;
        }
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        // Drops the pixels but keeps the entries, so count() and seen_ stay right. complete()
        // rejects the emptied frames afterwards.
        for (auto& frame : frames_) frame.pixels.reset();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CapturedFrame> frames_;
    std::vector<std::string> stops_;
    // Index of the first frame that next() has not looked at yet.
    std::size_t seen_ = 0;
};

bool complete(const CapturedFrame& frame) {
    // Pixels are checked as well as the status, so a predicate that begins with this may read
    // pixels next.
    return frame.status == CapturedFrame::Status::complete && frame.pixels;
}

class WindowCapture : public ::testing::TestWithParam<DesktopOptions> {
  protected:
    void SetUp() override {
        window_ = app_.window("captured", 200, 150);
        // The window manager chooses the position, so it is read back once the window is listed.
        // place_ does not follow later moves or resizes.
        auto listed = desktop_.waitForWindow("captured");
        ASSERT_TRUE(listed);
        place_ = *listed;
    }
    void TearDown() override {
        // Destroyed on the queue that delivers the frames, and waited for, so that no delivery can
        // reach received_ after it is gone. A test that has already reset the capture loses
        // nothing by this.
        queue_.sync([&] { capture_.reset(); });
    }

    void start(CaptureSettings settings) {
        // Replaces the caller's depth. update() takes a whole new set of settings, which is why
        // the tests repeat the 64 there.
        settings.queueDepth = 64;  // The test keeps what it received; back-pressure has a test of its own.
        auto started = capturer_.start(static_cast<platform::WindowID>(window_), settings, queue_,
                                       received_.onFrame(), received_.onStopped());
        ASSERT_TRUE(started) << started.error();
        capture_ = std::move(*started);
    }
    /// The crop that the stream would find for a frame, given this process's windows on screen.
    std::optional<Rect> crop(const CapturedFrame& frame, std::vector<Rect> others = {}) {
        // Gives the geometry the frame, the window's place from place_, and `others` as windows of
        // this same process. A test that resizes the window has to correct place_ first.
        CropGeometry geometry;
        CropGeometry::Window window{
            static_cast<std::uint32_t>(window_), getpid(), Size{double(place_.width), double(place_.height)},
            [&] {
                return std::optional(
                    Rect{double(place_.x), double(place_.y), double(place_.width), double(place_.height)});
            },
            [&] {
                std::vector<platform::OnScreenWindow> list;
                for (const auto& other : others) list.push_back({1, getpid(), other});
                return list;
            }};
        return geometry.cropRect(frame.info, frame.pixels->width(), frame.pixels->height(), window);
    }

    // The order of the members matters: the app and the capturer need the desktop's display name,
    // and members are destroyed from the last to the first, so the desktop outlives everything
    // that is connected to it.
    TestDesktop desktop_{GetParam()};
    OwnApp app_{desktop_};
    xcb_window_t window_ = 0;
    ClientWindow place_;
    AsioQueue queue_{"capture-test"};
    platform::X11WindowCapturer capturer_{desktop_.displayName()};
    Received received_;
    std::unique_ptr<platform::WindowCapture> capture_;
};

TEST_P(WindowCapture, ShowsTheWindowAndItsMenusAndNothingOfAnotherApp) {
    EXPECT_EQ(capturer_.pointPixelScale(static_cast<platform::WindowID>(window_)), 1);
    EXPECT_TRUE(capturer_.isAllowed()) << "a real X server with every extension the capture needs";
    // Another app's window over the middle of the captured one.
    desktop_.launch({MIRL_SOLID_WINDOW, "ffff00", std::to_string(place_.x + 60),
                     std::to_string(place_.y + 40), "100", "80"});
    // Larger than the 200 x 150 window, which leaves room for menus at the right and below and
    // black where nothing is drawn.
    start({.width = 360, .height = 310});

    // The other app's window is asked for at 60 to 159 across and 40 to 119 down, so (100, 75)
    // would be yellow if the capture read the screen instead of the window.
    auto frame =
        received_.next([](const CapturedFrame& f) { return complete(f) && pixel(f, 100, 75) == blue; });
    EXPECT_EQ(frame.pixels->width(), 360);
    EXPECT_EQ(frame.pixels->height(), 310);
    EXPECT_EQ(pixel(frame, 20, 20), red);
    // The window's last pixel, and in the next line the first one beyond its corner.
    EXPECT_EQ(pixel(frame, 199, 149), blue);
    EXPECT_EQ(pixel(frame, 200, 150), black);
    EXPECT_EQ(pixel(frame, 359, 309), black);
    EXPECT_EQ(frame.info.content, (Rect{0, 0, 200, 150}));
    EXPECT_EQ(frame.info.contentScale, 1);
    EXPECT_EQ(frame.info.scaleFactor, 1);
    EXPECT_EQ(crop(frame), (Rect{0, 0, 200, 150}));

    // A menu reaching past the window's bottom-right corner, and a glass one over the window.
    app_.menu(place_.x + 170, place_.y + 120, 80, 60, green);
    app_.glassMenu(place_.x + 120, place_.y + 10, 40, 30, glassGreen);
    // The menus appear one after the other. The first shows in the content's size, but the glass
    // one lies inside the window and shows only in a changed pixel, so both are awaited.
    frame = received_.next([](const CapturedFrame& f) {
        return complete(f) && f.info.content == Rect{0, 0, 250, 180} && pixel(f, 130, 20) != blue;
    });
    EXPECT_EQ(pixel(frame, 240, 170), green);
    EXPECT_EQ(pixel(frame, 180, 130), green);
    EXPECT_EQ(pixel(frame, 100, 75), blue);
    // Half-transparent green over blue: green stays 0x80 because it is premultiplied, and blue
    // keeps 255 x (1 - 128/255) = 127, or 0x7f.
    EXPECT_TRUE(near(pixel(frame, 130, 20), 0x00807f)) << std::hex << pixel(frame, 130, 20);
    EXPECT_EQ(pixel(frame, 255, 185), black);
    std::vector<Rect> menus{{double(place_.x + 170), double(place_.y + 120), 80, 60},
                            {double(place_.x + 120), double(place_.y + 10), 40, 30}};
    // The content has grown to 250 x 180, yet the crop remains the window itself.
    EXPECT_EQ(crop(frame, menus), (Rect{0, 0, 200, 150}));

    // Without child windows, the window alone.
    capture_->update({.width = 360, .height = 310, .includeChildWindows = false, .queueDepth = 64});
    frame = received_.next(
        [](const CapturedFrame& f) { return complete(f) && f.info.content == Rect{0, 0, 200, 150}; });
    // Both menus are still on the screen, so blue here and black below mean that the capture left
    // them out.
    EXPECT_EQ(pixel(frame, 130, 20), blue);
    EXPECT_EQ(pixel(frame, 240, 170), black);
}

TEST_P(WindowCapture, BlendsInItsDialogsButNotItsOtherWindows) {
    start({.width = 360, .height = 310});
    received_.next(complete);
    auto other = app_.second("other", 60, 60, green);
    app_.second("dialog", 60, 40, red, window_);
    auto dialog = desktop_.waitForWindow("dialog");
    ASSERT_TRUE(dialog);
    // Over the middle of the window, where it is kept when it fits.
    app_.configure(other, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                   {static_cast<std::uint32_t>(place_.x + 120), static_cast<std::uint32_t>(place_.y + 80)});
    // On top of the captured window, so that its green would show if the capture took in whatever
    // lies above.
    app_.configure(other, XCB_CONFIG_WINDOW_STACK_MODE, {XCB_STACK_MODE_ABOVE});
    dialog = desktop_.waitForWindow("dialog");
    // The picture begins at the top-left corner of window and dialog together, as the dialog may
    // reach out to the left or above. Points on the screen become points in the picture by
    // subtracting this corner.
    auto union_ = Rect{double(place_.x), double(place_.y), 200, 150}.united(
        {double(dialog->x), double(dialog->y), double(dialog->width), double(dialog->height)});
    // A larger union would be scaled down to fit, and the pixel positions below assume full size.
    if (union_.width > 360 || union_.height > 310)
        GTEST_SKIP() << "the dialog was placed far from the window";
    // Once the dialog has drawn itself.
    int dx = dialog->centreX() - int(union_.x), dy = dialog->centreY() - int(union_.y);
    auto frame = received_.next([&](const CapturedFrame& f) {
        return complete(f) && dx < f.pixels->width() && dy < f.pixels->height() && pixel(f, dx, dy) == red;
    });
    EXPECT_EQ(frame.info.content, (Rect{0, 0, union_.width, union_.height}));
    // Point (175, 135) of the window lies under the other window, which covers 120 to 179 across
    // and 80 to 139 down. It must still be the window's blue.
    EXPECT_EQ(pixel(frame, place_.x + 175 - int(union_.x), place_.y + 135 - int(union_.y)), blue);
    // The window manager may take a moment to move it.
    auto moved = desktop_.waitForWindow("other");
    // Asks again for up to 100 x 20 ms, two seconds, until the other window covers the tested
    // point.
    for (int i = 0;
         i < 100 && moved &&
         !(Rect{double(moved->x), double(moved->y), 60, 60}).contains({place_.x + 175.0, place_.y + 135.0});
         ++i) {
        std::this_thread::sleep_for(20ms);
        moved = desktop_.waitForWindow("other");
    }
    ASSERT_TRUE(moved);
    ASSERT_TRUE(
        (Rect{double(moved->x), double(moved->y), 60, 60}).contains({place_.x + 175.0, place_.y + 135.0}));
    // The crop is the window's place within the union: with the window at x = 100 and a dialog
    // beginning at 70, it starts at 30.
    EXPECT_EQ(
        crop(frame, {{double(moved->x), double(moved->y), 60, 60},
                     {double(dialog->x), double(dialog->y), double(dialog->width), double(dialog->height)}}),
        (Rect{place_.x - union_.x, place_.y - union_.y, 200, 150}));
}

TEST_P(WindowCapture, ShowsARealAppsMenuWithItsWindow) {
    desktop_.launch({"mousepad"});
    auto editor = desktop_.waitForWindow("Mousepad", 10s);
    ASSERT_TRUE(editor);
    // As small as it goes, so that its menu reaches past it.
    ASSERT_TRUE(
        desktop_.run({"xdotool", "windowsize", std::to_string(editor->id), "300", "200"}).succeeded());
    // The size is read again after a pause, because the editor or the window manager may settle on
    // another than the one asked for.
    std::this_thread::sleep_for(500ms);
    editor = desktop_.waitForWindow("Mousepad");
    ASSERT_TRUE(editor);
    int width = editor->width, height = editor->height;

    // Not through start(), which captures this test's own window. The extra 160 and 600 pixels
    // leave room for the menu at full scale.
    auto started = capturer_.start(static_cast<platform::WindowID>(editor->id),
                                   {.width = width + 160, .height = height + 600, .queueDepth = 64}, queue_,
                                   received_.onFrame(), received_.onStopped());
    ASSERT_TRUE(started) << started.error();
    capture_ = std::move(*started);
    auto alone = received_.next(complete);
    EXPECT_EQ(alone.info.content, (Rect{0, 0, double(width), double(height)}));
    // A sample from the text area, compared again when the menu is open to show that the window
    // has not shifted in the picture.
    auto textArea = pixel(alone, width - 20, height - 40);

    // The File menu drops below the small window, over this test's own blue one.
    app_.configure(
        window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
        {static_cast<std::uint32_t>(editor->x + 20), static_cast<std::uint32_t>(editor->y + height + 20)});
    received_.settle(300ms);
    Person person(desktop_);
    person.click(editor->x + 20, editor->y + 12);
    // The menu hangs below the window, so content taller than the window means that it has joined
    // the picture.
    auto opened = received_.next(
        [&](const CapturedFrame& f) { return complete(f) && f.info.content->height > height; }, 5s);
    EXPECT_EQ(opened.info.content->x, 0);
    EXPECT_EQ(opened.info.content->y, 0);
    // Its first picture already shows it drawn.
    int below = int(opened.info.content->height) - 5;
    EXPECT_NE(pixel(opened, 10, below), black) << "the menu is drawn below the window";
    // This test's own blue window lies beneath the menu: a menu read before it drew itself would show it.
    int blues = 0;
    // Counts pixels of exactly this blue over the whole picture, since the menu's position and
    // size are not known beforehand.
    for (int y = 0; y < opened.pixels->height(); ++y) {
        for (int x = 0; x < opened.pixels->width(); ++x) blues += pixel(opened, x, y) == blue;
    }
    EXPECT_EQ(blues, 0);
    EXPECT_EQ(pixel(opened, width - 20, height - 40), textArea) << "the window is drawn where it was";

    person.key("Escape");
    // The content must shrink back to the window alone once the menu has closed.
    received_.next(
        [&](const CapturedFrame& f) { return complete(f) && f.info.content == alone.info.content; });
}

TEST_P(WindowCapture, KeepsTheWholeWindowWhenItIsPartlyOffTheScreen) {
    start({.width = 360, .height = 310});
    received_.next(complete);
    // Leaves 80 of the window's 200 columns on the screen. The pixel (190, 140) checked below is
    // then one that the screen does not show.
    int x = desktop_.screenWidth() - 80;
    app_.configure(window_, XCB_CONFIG_WINDOW_X, {static_cast<std::uint32_t>(x)});
    auto moved = desktop_.waitForWindow("captured");
    ASSERT_TRUE(moved);
    if (moved->x + moved->width <= desktop_.screenWidth())
        GTEST_SKIP() << "the window manager kept it on screen";
    received_.settle();
    // After settling, the last frame shows the window at its new place. There is at least one, as
    // next() has already returned it.
    auto frame = received_.since(0).back();
    EXPECT_EQ(pixel(frame, 20, 20), red);
    EXPECT_EQ(pixel(frame, 190, 140), blue);
    EXPECT_EQ(frame.info.content, (Rect{0, 0, 200, 150}));
}

TEST_P(WindowCapture, FollowsAResizeAndScalesDownWhatDoesNotFit) {
    start({.width = 360, .height = 310});
    received_.next(complete);

    // The picture's size and the window's size change separately and may take effect in either
    // order, so the wait below asks for both.
    capture_->update({.width = 460, .height = 380, .queueDepth = 64});
    app_.configure(window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, {300, 220});
    auto frame = received_.next([](const CapturedFrame& f) {
        return complete(f) && f.pixels->width() == 460 && f.info.content == Rect{0, 0, 300, 220};
    });
    EXPECT_EQ(frame.pixels->height(), 380);
    EXPECT_EQ(pixel(frame, 290, 210), blue);  // Grown since: the picture did not freeze.
    EXPECT_EQ(pixel(frame, 300, 220), black);

    // 300 x 220 into 150 x 120 gives factors of 0.5 and about 0.545. The smaller one applies to
    // both sides, so the content is 150 x 110 and the rows from 110 down stay black.
    capture_->update({.width = 150, .height = 120, .queueDepth = 64});
    frame = received_.next([](const CapturedFrame& f) { return complete(f) && f.pixels->width() == 150; });
    EXPECT_EQ(frame.pixels->height(), 120);
    EXPECT_EQ(frame.info.contentScale, 0.5);
    EXPECT_EQ(frame.info.content, (Rect{0, 0, 150, 110}));
    // At half size this is the window's point (30, 30), inside the patch that spans 10 to 49.
    EXPECT_EQ(pixel(frame, 15, 15), red);
    EXPECT_EQ(pixel(frame, 140, 100), blue);
    EXPECT_EQ(pixel(frame, 140, 115), black);
    // crop() takes the window's size from place_, which still holds the one from before the
    // resize.
    place_.width = 300;
    place_.height = 220;
    EXPECT_EQ(crop(frame), (Rect{0, 0, 150, 110}));
}

TEST_P(WindowCapture, RepeatsTheLastPictureAfterAChangeThenFallsSilent) {
    start({.width = 360, .height = 310});
    received_.next(complete);
    // Frames from the start have to be over, or they would be counted among those that follow the
    // change.
    received_.settle();

    auto first = received_.count();
    app_.recolourPatch(green);
    std::this_thread::sleep_for(1s);
    auto frames = received_.since(first);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(pixel(frames.back(), 20, 20), green);
    auto changed =
        std::find_if(frames.begin(), frames.end(), [](const auto& f) { return pixel(f, 20, 20) == green; });
    // Includes the changed frame itself, so seven means that frame and six repeats.
    auto afterChange = frames.end() - changed;
    EXPECT_GE(afterChange, 7) << "the new picture and six repeats";
    EXPECT_LE(afterChange, 9);
    EXPECT_FALSE(changed->again) << "the change is no repeat";
    EXPECT_TRUE(frames.back().again) << "the repeats say so";
    // All within about half a second of the change; silence after.
    EXPECT_LT(frames.back().time - changed->time, 500ms);
    // The frames were collected a second after the change. A last one more than 300 ms old shows
    // that the repeats had stopped by themselves.
    EXPECT_LT(frames.back().time, std::chrono::steady_clock::now() - 300ms);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i].time, frames[i - 1].time);
}

TEST_P(WindowCapture, WaitsWhileTheReceiverHoldsAsManyFramesAsItMay) {
    // Not through start(), which would raise the depth to 64 and hide the limit tested here.
    auto started = capturer_.start(static_cast<platform::WindowID>(window_),
                                   {.width = 360, .height = 310, .queueDepth = 2}, queue_,
                                   received_.onFrame(), received_.onStopped());
    ASSERT_TRUE(started) << started.error();
    capture_ = std::move(*started);
    // Twenty changes over about 600 ms, while received_ keeps every frame it gets and so gives no
    // buffer back.
    for (int i = 0; i < 20; ++i) {
        app_.recolourPatch(i % 2 ? green : red);
        std::this_thread::sleep_for(30ms);
    }
    // Counts distinct buffers and not frames, because repeats may deliver the same picture again.
    // Plain pointers keep no buffer alive, so releaseAll() below really lets them go.
    std::set<PixelBuffer*> held;
    for (const auto& frame : received_.since(0)) held.insert(frame.pixels.get());
    EXPECT_LE(held.size(), 3U) << "two delivered and not released, and the capture's own last picture";

    auto before = received_.count();
    received_.releaseAll();
    app_.recolourPatch(blue);
    // Blue was not among the colours before, so this picture must have been drawn after the
    // release. The emptied frames are skipped by complete().
    received_.next([](const CapturedFrame& f) { return complete(f) && pixel(f, 20, 20) == blue; });
    EXPECT_GT(received_.count(), before);
}

TEST_P(WindowCapture, GoesBlankWhileUnmappedAndStopsOnceWhenTheWindowCloses) {
    start({.width = 360, .height = 310});
    received_.next(complete);
    app_.unmap(window_);
    received_.next([](const CapturedFrame& f) { return f.status == CapturedFrame::Status::blank; });
    app_.map(window_);
    // next() has already gone past the blank frame, so this complete one arrived after it.
    received_.next(complete);

    app_.destroy(window_);
    auto deadline = std::chrono::steady_clock::now() + 3s;
    // Received has no wait for stops, so they are polled here for up to three seconds.
    while (received_.stops().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // Taken once the stop has arrived. Half a second later there must be still one stop and not a
    // single further frame.
    auto count = received_.count();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(received_.stops(), std::vector<std::string>{"The window was closed."});
    EXPECT_EQ(received_.count(), count);
}

TEST_P(WindowCapture, DeliversNothingOnceDestroyed) {
    start({.width = 360, .height = 310});
    auto held = received_.next(complete);
    // Waits for the reset on the delivery queue, so the count taken below is final.
    queue_.sync([&] { capture_.reset(); });
    // A frame still held keeps its pixels when the capture that drew it is gone.
    EXPECT_EQ(pixel(held, 20, 20), red);
    EXPECT_EQ(pixel(held, 359, 309), black);
    auto count = received_.count();
    app_.recolourPatch(green);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(received_.count(), count);
    // Destroying the capture is the owner's own doing and is not reported as a stop.
    EXPECT_TRUE(received_.stops().empty());

    // An id that names no window makes start() itself fail with a sentence, instead of stopping a
    // capture later.
    auto gone = capturer_.start(0x7fffffff, {.width = 10, .height = 10}, queue_, received_.onFrame(),
                                received_.onStopped());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "The window is gone.");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowCapture,
                         ::testing::Values(DesktopOptions{.windowManager = WindowManager::openbox},
                                           DesktopOptions{.windowManager = WindowManager::xfwm4,
                                                          .compositor = true}),
                         [](const auto& param) {
                             // The name becomes part of the test's name, which may hold only
                             // letters, digits and underscores and must differ between the two
                             // desktops.
                             return param.param.windowManager == WindowManager::openbox ? "openbox"
                                                                                        : "xfwm4Composited";
                         });

}  // namespace
}  // namespace mirl::desktop
