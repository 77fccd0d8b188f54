#pragma once
// The floor of the picture path: a window's change grabbed (Composite, Damage, shared memory),
// converted and encoded with bare calls, and for the whole path also decoded and converted back.
//
// Threads: one, the bench's. Each call blocks until its picture is done.

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bench/BareDecoder.h"
#include "bench/BareEncoder.h"
#include "bench/Measure.h"

namespace mirl::bench {

using namespace std::chrono_literals;

class BarePipeline {
  public:
    BarePipeline(const std::string& display, xcb_window_t window, int width, int height)
        : window_(window), width_(width), height_(height), encoder_(width, height) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        xcb_composite_query_version_reply(
            connection_, xcb_composite_query_version(connection_, XCB_COMPOSITE_MAJOR_VERSION, 0), nullptr);
        xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr);
        xcb_composite_redirect_window(connection_, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        damage_ = xcb_generate_id(connection_);
        xcb_damage_create(connection_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        segmentId_ = shmget(IPC_PRIVATE, std::size_t(width) * std::size_t(height) * 4, IPC_CREAT | 0600);
        memory_ = static_cast<std::uint8_t*>(shmat(segmentId_, nullptr, 0));
        segment_ = xcb_generate_id(connection_);
        xcb_shm_attach(connection_, segment_, std::uint32_t(segmentId_), 0);
        xcb_flush(connection_);
        drain();
    }
    ~BarePipeline() {
        xcb_shm_detach(connection_, segment_);
        xcb_damage_destroy(connection_, damage_);
        xcb_composite_unredirect_window(connection_, window_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
        shmdt(memory_);
        shmctl(segmentId_, IPC_RMID, nullptr);
    }
    BarePipeline(const BarePipeline&) = delete;
    BarePipeline& operator=(const BarePipeline&) = delete;

    /// What each step of the last round trip took, in seconds.
    struct Steps {
        double grab = 0, toYuv = 0, encode = 0, decode = 0, toRgb = 0;
    };
    Steps steps;

    /// Seconds for one picture of the window as it is now: grabbed, converted, encoded, decoded and
    /// converted back to BGRA.
    double roundTrip() {
        auto start = Clock::now();
        grabAndEncode();
        bool first = !decoder_;
        if (first) decoder_ = std::make_unique<BareDecoder>();
        // The parameter sets go in with the first picture, as a stream starts.
        if (first)
            encoder_.annexB.insert(encoder_.annexB.begin(), encoder_.headers.begin(), encoder_.headers.end());
        if (!decoder_->decode(encoder_.annexB)) throw std::runtime_error("the bare decoder gave no picture");
        steps.toYuv = encoder_.converting;
        steps.encode = encoder_.encoding;
        steps.decode = decoder_->decoding;
        steps.toRgb = decoder_->converting;
        return seconds(Clock::now() - start);
    }

    /// Seconds from `change` to the change encoded.
    double measure(const std::function<void()>& change) {
        drain();
        auto start = Clock::now();
        change();
        for (;;) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_wait_for_event(connection_),
                                                                             &std::free);
            if (!event) return 0;
            if ((event->response_type & 0x7f) != firstDamageEvent()) continue;
            xcb_damage_subtract(connection_, damage_, XCB_NONE, XCB_NONE);
            break;
        }
        grabAndEncode();
        return seconds(Clock::now() - start);
    }

  private:
    void grabAndEncode() {
        auto start = Clock::now();
        auto pixmap = xcb_generate_id(connection_);
        xcb_composite_name_window_pixmap(connection_, window_, pixmap);
        std::free(xcb_shm_get_image_reply(
            connection_,
            xcb_shm_get_image(connection_, pixmap, 0, 0, std::uint16_t(width_), std::uint16_t(height_), ~0U,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
            nullptr));
        xcb_free_pixmap(connection_, pixmap);
        steps.grab = seconds(Clock::now() - start);
        encoder_.encode(memory_, width_ * 4, width_, height_, pts_++);
    }
    std::uint8_t firstDamageEvent() const {
        return xcb_get_extension_data(connection_, &xcb_damage_id)->first_event;
    }
    void drain() {
        xcb_damage_subtract(connection_, damage_, XCB_NONE, XCB_NONE);
        xcb_flush(connection_);
        std::this_thread::sleep_for(50ms);
        while (auto* event = xcb_poll_for_event(connection_)) std::free(event);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_;
    int width_, height_;
    xcb_damage_damage_t damage_ = 0;
    int segmentId_ = -1;
    std::uint8_t* memory_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
    BareEncoder encoder_;
    std::unique_ptr<BareDecoder> decoder_;
    std::int64_t pts_ = 0;
};

}  // namespace mirl::bench
