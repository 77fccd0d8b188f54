#include "platform/linux/x11/FrameComposer.h"

#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/linux/x11/Xcb.h"

namespace mirl::platform::x11 {

namespace {

constexpr int bytesPerPixel = 4;
constexpr std::uint32_t allPlanes = ~0U;
constexpr int sharedMode = 0600;

/// Clears the frame to black but for the rectangle at (x, y) of `width` x `height`, which the caller
/// fills: only the margin is written twice, not the whole frame.
void clearAround(const Plane& out, int x, int y, int width, int height) {
    auto clearRows = [&](int from, int to, int left, int bytes) {
        for (int row = from; row < to; ++row)
            std::memset(out.data + std::ptrdiff_t(row) * out.stride + std::ptrdiff_t(left) * bytesPerPixel, 0,
                        std::size_t(bytes));
    };
    int top = std::clamp(y, 0, out.height), bottom = std::clamp(y + height, top, out.height);
    int left = std::clamp(x, 0, out.width), right = std::clamp(x + width, left, out.width);
    clearRows(0, top, 0, out.width * bytesPerPixel);
    clearRows(top, bottom, 0, left * bytesPerPixel);
    clearRows(top, bottom, right, (out.width - right) * bytesPerPixel);
    clearRows(bottom, out.height, 0, out.width * bytesPerPixel);
}

/// Attaches a new private segment of `bytes` to the server: the segment's id there and its memory
/// here, or nothing. The segment is marked for removal at once, so that it goes when both sides have
/// detached, even if this process dies.
std::optional<std::pair<xcb_shm_seg_t, std::uint8_t*>> attachSegment(xcb_connection_t* connection,
                                                                     std::size_t bytes) {
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | sharedMode);
    if (id < 0) return std::nullopt;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr): shmat's failure.
        shmctl(id, IPC_RMID, nullptr);
        return std::nullopt;
    }
    xcb_shm_seg_t segment = xcb_generate_id(connection);
    auto error = xcb_request_check(
        connection, xcb_shm_attach_checked(connection, segment, static_cast<std::uint32_t>(id), 0));
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
        shmdt(memory);
        return std::nullopt;
    }
    return std::pair{segment, static_cast<std::uint8_t*>(memory)};
}

constexpr std::uint8_t opaqueDepth = 24;

}  // namespace

/// A shared frame as the server sees it: a pixmap over the frame's memory, and how to copy into it.
struct SharedTarget {
    xcb_pixmap_t pixmap = 0;
    xcb_gcontext_t gc = 0;
};

/// Frames in segments shared with the server. Each segment is attached to the server when a buffer is
/// made, and given a pixmap of the frame's shape when it is first drawn into.
///
/// Threads: `allocate`, `target` and `close` on the capture's thread, which owns the connection;
/// `release` on any thread. A segment given back is detached here at once, and from the server on the
/// capture's thread, before its address can be handed out again.
class SharedFrames final : public PixelStorage {
  public:
    explicit SharedFrames(xcb_connection_t* connection) : connection_(connection) {}

    std::uint8_t* allocate(std::size_t bytes) noexcept override {
        std::lock_guard lock(mutex_);
        if (!connection_) return nullptr;
        forgetReleased();
        auto attached = attachSegment(connection_, bytes);
        if (!attached) return nullptr;
        live_[attached->second] = Segment{attached->first, {}, bytes};
        return attached->second;
    }

    void release(std::uint8_t* bytes) noexcept override {
        std::lock_guard lock(mutex_);
        shmdt(bytes);
        auto found = live_.find(bytes);
        if (found == live_.end()) return;
        if (connection_) released_.push_back(found->second);
        live_.erase(found);
    }

    /// The server's picture of the frame whose rows start at `data`, `stride` bytes apart; made on first
    /// use. Nothing when the frame is not one of these or the server makes no picture of it.
    std::optional<SharedTarget> target(const std::uint8_t* data, int stride, int height,
                                       xcb_window_t screenOf) {
        std::lock_guard lock(mutex_);
        forgetReleased();
        auto found = live_.find(data);
        if (found == live_.end() || stride % bytesPerPixel != 0 ||
            std::size_t(stride) * std::size_t(height) > found->second.bytes)
            return std::nullopt;
        Segment& segment = found->second;
        if (segment.refused) return std::nullopt;
        if (segment.target.pixmap) return segment.target;
        xcb_pixmap_t pixmap = xcb_generate_id(connection_);
        if (auto* error = xcb_request_check(
                connection_, xcb_shm_create_pixmap_checked(connection_, pixmap, screenOf,
                                                           static_cast<std::uint16_t>(stride / bytesPerPixel),
                                                           static_cast<std::uint16_t>(height), opaqueDepth,
                                                           segment.segment, 0))) {
            std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
            segment.refused = true;
            return std::nullopt;
        }
        // Without exposures: a copy from a window's picture never leaves anything undrawn to report.
        std::uint32_t noExposures = 0;
        xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, pixmap, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        segment.target = SharedTarget{pixmap, gc};
        return segment.target;
    }

    /// Detaches every segment from the server; buffers still out keep their memory as plain memory.
    void close() {
        std::lock_guard lock(mutex_);
        if (!connection_) return;
        for (auto& [data, segment] : live_) released_.push_back(segment);
        forgetReleased();
        live_.clear();
        xcb_flush(connection_);
        connection_ = nullptr;
    }

  private:
    struct Segment {
        xcb_shm_seg_t segment = 0;
        SharedTarget target;
        std::size_t bytes = 0;
        bool refused = false;
    };

    /// Called with the mutex held, on the capture's thread.
    void forgetReleased() {
        for (const auto& segment : released_) {
            if (segment.target.pixmap) {
                xcb_free_gc(connection_, segment.target.gc);
                xcb_free_pixmap(connection_, segment.target.pixmap);
            }
            xcb_shm_detach(connection_, segment.segment);
        }
        released_.clear();
    }

    std::mutex mutex_;
    xcb_connection_t* connection_;  ///< Cleared when the composer goes.
    std::map<const std::uint8_t*, Segment> live_;
    std::vector<Segment> released_;
};

FrameComposer::FrameComposer(xcb_connection_t* connection)
    : connection_(connection), frames_(std::make_shared<SharedFrames>(connection)) {}

FrameComposer::~FrameComposer() {
    frames_->close();
    release();
}

std::shared_ptr<PixelStorage> FrameComposer::storage() const {
    return frames_;
}

void FrameComposer::release() {
    if (!memory_) return;
    xcb_shm_detach(connection_, segment_);
    xcb_flush(connection_);
    shmdt(memory_);
    memory_ = nullptr;
    size_ = 0;
}

bool FrameComposer::reserve(std::size_t bytes) {
    if (bytes <= size_) return true;
    release();
    auto attached = attachSegment(connection_, bytes);
    if (!attached) return false;
    std::tie(segment_, memory_) = *attached;
    size_ = bytes;
    return true;
}

const std::uint8_t* FrameComposer::read(const Layer& layer) {
    if (!reserve(static_cast<std::size_t>(layer.width) * static_cast<std::size_t>(layer.height) *
                 bytesPerPixel))
        return nullptr;
    // Named afresh for every read: a window gets a new picture whenever it is resized or mapped again,
    // and an old name would go on showing the old one.
    xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_composite_name_window_pixmap(connection_, layer.window, pixmap);
    auto cookie = xcb_shm_get_image(
        connection_, pixmap, static_cast<std::int16_t>(layer.insetX), static_cast<std::int16_t>(layer.insetY),
        static_cast<std::uint16_t>(layer.width), static_cast<std::uint16_t>(layer.height), allPlanes,
        XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0);
    Reply<xcb_shm_get_image_reply_t> reply{xcb_shm_get_image_reply(connection_, cookie, nullptr)};
    xcb_free_pixmap(connection_, pixmap);
    if (!reply || (reply->depth != 24 && reply->depth != 32)) return nullptr;
    return memory_;
}

std::optional<Composed> FrameComposer::compose(const std::vector<Layer>& layers, const PixelBuffer& frame) {
    if (layers.empty()) return std::nullopt;
    Plane out = frame.plane(0);
    auto bounds = unionOf(layers);
    double scale = std::min({1.0, double(out.width) / bounds.width, double(out.height) / bounds.height});
    if (scale >= 1) {
        // The window covers its own rectangle of the frame whole; only the rest needs clearing.
        clearAround(out, layers[0].x - bounds.x, layers[0].y - bounds.y, layers[0].width, layers[0].height);
        std::optional<SharedTarget> shared;
        if (!copyRefused_) shared = frames_->target(out.data, out.stride, out.height, layers[0].window);
        if (!drawLayers(layers, bounds, out, shared ? &*shared : nullptr)) return std::nullopt;
        return Composed{bounds, 1};
    }

    int stride = bounds.width * bytesPerPixel;
    scratch_.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(bounds.height));
    std::fill(scratch_.begin(), scratch_.end(), 0);
    std::memset(out.data, 0, static_cast<std::size_t>(out.stride) * static_cast<std::size_t>(out.height));
    Plane whole{scratch_.data(), stride, bounds.width, bounds.height};
    if (!drawLayers(layers, bounds, whole, nullptr)) return std::nullopt;
    int width = std::clamp(static_cast<int>(std::lround(bounds.width * scale)), 1, out.width);
    int height = std::clamp(static_cast<int>(std::lround(bounds.height * scale)), 1, out.height);
    libyuv::ARGBScale(whole.data, stride, bounds.width, bounds.height, out.data, out.stride, width, height,
                      libyuv::kFilterBox);
    return Composed{bounds, scale};
}

bool FrameComposer::drawLayers(const std::vector<Layer>& layers, const LayerBounds& bounds, const Plane& out,
                               const SharedTarget* shared) {
    // The server's copies are sent without waiting; each read of ours, and the checks at the end, wait
    // for every request before them, so that what is blended lies over what the server has drawn.
    std::vector<std::pair<std::size_t, xcb_void_cookie_t>> copies;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        int x = layer.x - bounds.x, y = layer.y - bounds.y;
        if (shared && !layer.hasAlpha) {
            xcb_pixmap_t pixmap = xcb_generate_id(connection_);
            xcb_composite_name_window_pixmap(connection_, layer.window, pixmap);
            copies.emplace_back(
                i, xcb_copy_area_checked(
                       connection_, pixmap, shared->pixmap, shared->gc,
                       static_cast<std::int16_t>(layer.insetX), static_cast<std::int16_t>(layer.insetY),
                       static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                       static_cast<std::uint16_t>(layer.width), static_cast<std::uint16_t>(layer.height)));
            xcb_free_pixmap(connection_, pixmap);
            continue;
        }
        const std::uint8_t* pixels = read(layer);
        if (!pixels) {
            if (i == 0) return false;
            continue;
        }
        std::uint8_t* at = out.data + static_cast<std::ptrdiff_t>(y) * out.stride +
                           static_cast<std::ptrdiff_t>(x) * bytesPerPixel;
        int rowBytes = layer.width * bytesPerPixel;
        // The window itself lies over black, where premultiplied pixels are already the result.
        if (i == 0 || !layer.hasAlpha) {
            libyuv::ARGBCopy(pixels, rowBytes, at, out.stride, layer.width, layer.height);
        } else {
            libyuv::ARGBBlend(pixels, rowBytes, at, out.stride, at, out.stride, layer.width, layer.height);
        }
    }
    bool refused = false, drawn = true;
    for (const auto& [index, cookie] : copies) {
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        if (!error) continue;
        // A window that is gone is seen by the next look at the layers; one of another depth than the
        // frame cannot be copied into it by the server at all.
        if (error->error_code == XCB_MATCH) refused = true;
        if (index == 0) drawn = false;
        std::free(error);  // NOLINT(cppcoreguidelines-no-malloc)
    }
    if (!refused) return drawn;
    copyRefused_ = true;
    return drawLayers(layers, bounds, out, nullptr);
}

}  // namespace mirl::platform::x11
