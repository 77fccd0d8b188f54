#include "platform/linux/x11/X11WindowCapture.h"

#include <poll.h>
#include <xcb/composite.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "kit/base/LagStamps.h"
#include "platform/linux/x11/CaptureSupport.h"

namespace mirl::platform::x11 {

namespace {

/// After the last change the same picture goes out this many times more, so that an encoder can
/// sharpen it, and then nothing until the next change.
constexpr int sharpeningRepeats = 6;
constexpr auto repeatInterval = 50ms;
/// How often to look again while the receiver still holds every frame it may.
constexpr auto backPressurePoll = 4ms;
/// How long a window that already had an off-screen picture of its own may take to report damage
/// before it is drawn as it is.
constexpr auto ownPictureWait = 100ms;

bool failed(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
    return error != nullptr;
}

}  // namespace

std::expected<std::unique_ptr<X11WindowCapture>, std::string> X11WindowCapture::start(
    const std::string& display, WindowID window, const CaptureSettings& settings,
    std::shared_ptr<Delivery> delivery) {
    auto opened = connect(display);
    if (!opened) return std::unexpected("The window server does not answer.");
    xcb_connection_t* connection = opened->connection.get();
    if (auto missing = missingExtension(connection)) return std::unexpected(*missing);

    auto attributesCookie = xcb_get_window_attributes(connection, window);
    Reply<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr)};
    if (!attributes || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
        return std::unexpected("The window is gone.");

    std::uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (failed(connection,
               xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &watch)))
        return std::unexpected("The window is gone.");
    std::uint32_t rootWatch = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, opened->root, XCB_CW_EVENT_MASK, &rootWatch);

    WakeSignal wake;
    if (!wake) return std::unexpected("The capture could not be started: " + describeError(errno) + ".");
    return std::unique_ptr<X11WindowCapture>(
        new X11WindowCapture(std::move(*opened), window, settings, std::move(delivery), std::move(wake)));
}

X11WindowCapture::X11WindowCapture(Opened opened, WindowID window, const CaptureSettings& settings,
                                   std::shared_ptr<Delivery> delivery, WakeSignal wake)
    : connection_(std::move(opened.connection)),
      root_(opened.root),
      window_(window),
      delivery_(std::move(delivery)),
      wake_(std::move(wake)),
      pendingSettings_(settings),
      composer_(connection_.get()) {
    xcb_connection_t* connection = connection_.get();
    damageEvent_ = xcb_get_extension_data(connection, &xcb_damage_id)->first_event;
    atoms_ = LayerAtoms::intern(connection);
    scale_ = desktopScale(connection, root_);
    thread_ = std::thread([this] { run(); });
}

X11WindowCapture::~X11WindowCapture() {
    // On the delivery queue: no task of ours runs meanwhile, and none that is queued will call back.
    delivery_->alive = false;
    quit_ = true;
    wake_.raise();
    thread_.join();
}

void X11WindowCapture::update(const CaptureSettings& settings) {
    {
        std::lock_guard lock(settingsMutex_);
        pendingSettings_ = settings;
    }
    wake_.raise();
}

// The capture thread from here on.

void X11WindowCapture::run() {
    xcb_connection_t* connection = connection_.get();
    while (!quit_) {
        while (auto* event = xcb_poll_for_event(connection)) {
            handle(*event);
            std::free(event);  // NOLINT(cppcoreguidelines-no-malloc)
        }
        if (xcb_connection_has_error(connection)) stop("The connection to the window server was lost.");
        if (quit_) break;
        takeSettings();
        if (!stopped_ && layersStale_) refreshLayers();

        auto now = std::chrono::steady_clock::now();
        std::optional<TimePoint> nextShown;
        for (auto it = unpainted_.begin(); it != unpainted_.end();) {
            const auto& due = it->second;
            if (due.has_value() && *due <= now) {
                changed_ = true;
                it = unpainted_.erase(it);
                continue;
            }
            if (due.has_value()) nextShown = nextShown.has_value() ? std::min(*nextShown, *due) : *due;
            ++it;
        }
        std::optional<Duration> wait;
        if (stopped_) {
            wait.reset();
        } else if (!layers_) {
            if (!blankSent_) deliver({CapturedFrame::Status::blank, {}, now, {}});
            blankSent_ = true;
        } else if (changed_) {
            auto due = lastFrame_ ? *lastFrame_ + settings_.minimumFrameInterval : now;
            if (now < due) {
                wait = due - now;
            } else if (!mayDeliver()) {
                wait = backPressurePoll;
            } else {
                captureFrame(now);
                // Reading the frame may have queued events behind the replies.
                wait = Duration::zero();
            }
        } else if (repeatsLeft_ > 0 && last_) {
            if (now < nextRepeat_) {
                wait = nextRepeat_ - now;
            } else if (!mayDeliver()) {
                wait = backPressurePoll;
            } else {
                --repeatsLeft_;
                nextRepeat_ = now + repeatInterval;
                deliver({CapturedFrame::Status::complete, last_, now, lastInfo_, true});
                wait = repeatInterval;
            }
        }

        if (nextShown && (!wait || *wait > *nextShown - now)) wait = *nextShown - now;
        xcb_flush(connection);
        if (auto* event = xcb_poll_for_queued_event(connection)) {
            handle(*event);
            std::free(event);  // NOLINT(cppcoreguidelines-no-malloc)
            continue;
        }
        // A broken connection stays readable for ever; then only the end of the capture is awaited.
        int server = xcb_connection_has_error(connection) ? -1 : xcb_get_file_descriptor(connection);
        std::array<pollfd, 2> fds{pollfd{server, POLLIN, 0}, pollfd{wake_.fd(), POLLIN, 0}};
        int timeout = -1;
        if (wait) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
            timeout = static_cast<int>(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<int>::max()));
        }
        ::poll(fds.data(), fds.size(), timeout);
        if (fds[1].revents & POLLIN) wake_.clear();
    }
    cleanUp();
}

void X11WindowCapture::handle(const xcb_generic_event_t& event) {
    auto type = static_cast<std::uint8_t>(event.response_type & 0x7f);
    if (type == 0) return;  // An error: a window went while being read, which the next look sees.
    if (type == static_cast<std::uint8_t>(damageEvent_ + XCB_DAMAGE_NOTIFY)) {
        const auto& damage = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
        lag::stamp("damage");
        xcb_damage_subtract(connection_.get(), damage.damage, XCB_NONE, XCB_NONE);
        unpainted_.erase(damage.drawable);
        changed_ = true;
        return;
    }
    switch (type) {
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window_) {
                stop("The window was closed.");
                return;
            }
            layersStale_ = true;
            return;
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
            layersStale_ = true;
            return;
        default:
            return;
    }
}

void X11WindowCapture::takeSettings() {
    std::optional<CaptureSettings> settings;
    {
        std::lock_guard lock(settingsMutex_);
        settings.swap(pendingSettings_);
    }
    if (!settings) return;
    bool resized = !pool_ || settings->width != settings_.width || settings->height != settings_.height;
    bool regrouped = settings->includeChildWindows != settings_.includeChildWindows;
    settings_ = *settings;
    if (resized) {
        pool_ =
            PixelBufferPool::make(PixelFormat::bgra, settings_.width, settings_.height, composer_.storage());
        last_.reset();
        repeatsLeft_ = 0;
    }
    if (resized || regrouped) {
        layersStale_ = true;
        changed_ = true;
    }
}

void X11WindowCapture::refreshLayers() {
    layersStale_ = false;
    auto layers = findLayers(connection_.get(), root_, window_, atoms_, settings_.includeChildWindows,
                             settings_.width, settings_.height);
    if (layers == layers_) return;
    if (layers) follow(*layers);
    if (layers && !layers_) blankSent_ = false;
    layers_ = std::move(layers);
    changed_ = true;
}

void X11WindowCapture::follow(const std::vector<Layer>& layers) {
    xcb_connection_t* connection = connection_.get();
    std::set<xcb_window_t> wanted;
    for (const auto& layer : layers) wanted.insert(layer.window);
    for (auto it = damages_.begin(); it != damages_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        xcb_damage_destroy(connection, it->second);
        unpainted_.erase(it->first);
        if (redirected_.erase(it->first))
            xcb_composite_unredirect_window(connection, it->first, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        it = damages_.erase(it);
    }
    for (xcb_window_t window : wanted) {
        if (damages_.contains(window)) continue;
        // Redirected here, a window gets a fresh off-screen picture that holds whatever lay beneath it
        // on the screen (other apps' windows too) until it has drawn itself again, which its first
        // damage tells. A window that a compositor already keeps off screen refuses a second
        // redirection. If it was there when the capture began, its picture is its own and is shown
        // after its first damage or a moment; one that appears later (a menu opening) may not have
        // drawn into its picture yet, so it waits for its first damage however long that takes.
        if (!failed(connection, xcb_composite_redirect_window_checked(connection, window,
                                                                      XCB_COMPOSITE_REDIRECT_AUTOMATIC))) {
            redirected_.insert(window);
            unpainted_[window] = std::nullopt;
        } else if (followed_) {
            unpainted_[window] = std::nullopt;
        } else {
            unpainted_[window] = std::chrono::steady_clock::now() + ownPictureWait;
        }
        xcb_damage_damage_t damage = xcb_generate_id(connection);
        xcb_damage_create(connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        damages_.emplace(window, damage);
    }
    followed_ = true;
}

bool X11WindowCapture::mayDeliver() const {
    if (!pool_) return false;
    // The last frame, kept here for repeats, is one of the pool's buffers in use.
    std::size_t inUse = pool_->inUse();
    if (last_ && inUse > 0) --inUse;
    return inUse < static_cast<std::size_t>(std::max(1, settings_.queueDepth));
}

void X11WindowCapture::captureFrame(TimePoint now) {
    changed_ = false;
    if (!pool_ || !layers_) return;
    auto pixels = pool_->take();
    if (!pixels) return;
    if (unpainted_.contains(layers_->front().window)) return;
    std::vector<Layer> drawn;
    drawn.reserve(layers_->size());
    for (const auto& layer : *layers_) {
        if (!unpainted_.contains(layer.window)) drawn.push_back(layer);
    }
    auto composed = composer_.compose(drawn, **pixels);
    if (!composed) {
        layersStale_ = true;
        return;
    }
    FrameInfo info;
    double cs = composed->contentScale;
    info.content = Rect{0, 0, composed->bounds.width / scale_ * cs, composed->bounds.height / scale_ * cs};
    info.contentScale = cs;
    info.scaleFactor = scale_;
    last_ = *pixels;
    lastInfo_ = info;
    // Frames keep to a grid of the interval while changes come steadily, so that waking a little late
    // does not add up to fewer frames than the rate allows.
    auto interval = settings_.minimumFrameInterval;
    lastFrame_ = lastFrame_ && now - *lastFrame_ < 2 * interval ? *lastFrame_ + interval : now;
    repeatsLeft_ = sharpeningRepeats;
    nextRepeat_ = now + repeatInterval;
    if (lag::stamping()) lag::stamp("grabbed", lag::micros(now));
    deliver({CapturedFrame::Status::complete, std::move(*pixels), now, info});
}

void X11WindowCapture::deliver(CapturedFrame frame) {
    if (stopped_) return;
    delivery_->queue.async([delivery = delivery_, frame = std::move(frame)]() mutable {
        if (delivery->alive && delivery->onFrame) delivery->onFrame(std::move(frame));
    });
}

void X11WindowCapture::stop(std::string sentence) {
    if (stopped_) return;
    stopped_ = true;
    last_.reset();
    delivery_->queue.async([delivery = delivery_, sentence = std::move(sentence)] {
        if (delivery->alive && delivery->onStopped) delivery->onStopped(sentence);
    });
}

void X11WindowCapture::cleanUp() {
    xcb_connection_t* connection = connection_.get();
    for (const auto& [window, damage] : damages_) xcb_damage_destroy(connection, damage);
    for (xcb_window_t window : redirected_)
        xcb_composite_unredirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    damages_.clear();
    redirected_.clear();
    xcb_flush(connection);
}

}  // namespace mirl::platform::x11
