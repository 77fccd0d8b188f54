/*
 * Turns an H.264 stream into pictures for the view across three queues. The network queue calls
 * configure and enqueue, which put work in a list; a single task on the decode queue works through
 * it in order; the newest picture then goes to the main queue, where show hands it to the owner's
 * callbacks. The stream number ties results to the configuration they came from. After a decoder
 * failure or a backlog, waiting frames are dropped and decoding resumes at a key frame.
 */
#include "MirlbeamHost/viewer/VideoSink.h"

#include <deque>
#include <mutex>
#include <utility>
#include <variant>

#include "kit/base/AsioQueue.h"
#include "kit/base/LagStamps.h"
#include "kit/base/Log.h"
#include "kit/wire/H264.h"

namespace mirl {
namespace {

struct Configure {
    Bytes sps, pps;
};
struct Frame {
    Bytes avcc;
    std::uint64_t ptsMicros = 0;
};
// Makes the decoder forget what it holds, and ends the broken state so that later frames are
// decoded again.
struct Flush {};

/// What the decode queue works through, in the order the network queue sent it. `stream` counts
/// configurations and resets, so that the results of a stream that has ended are thrown away.
struct Work {
    std::variant<Configure, Frame, Flush> what;
    std::uint64_t stream = 0;
};

/// Shared by the three queues; tasks on the decode and main queues hold it weakly, so that they do
/// nothing once the sink is gone.
struct Core {
    Core(Queue& mainQueue, Queue& decodeQueue, std::unique_ptr<platform::VideoDecoder> made)
        : main(mainQueue), decode(decodeQueue), decoder(std::move(made)) {}

    // Both queues are held by reference and must outlive the Core.
    Queue& main;
    Queue& decode;

    // Under `lock`.
    std::mutex lock;
    bool hasFormat = false;
    // True from the start and after each configuration, loss or reset, since a frame that builds
    // on earlier ones can't be decoded without them.
    bool waitingForKeyframe = true;
    bool failed = false;  ///< The decoder lost the stream; the next `enqueue` deals with it.
    std::uint64_t stream = 0;
    std::deque<Work> work;
    std::size_t waitingFrames = 0;
    bool draining = false;  ///< A task on the decode queue is working through `work`.
    bool closed = false;
    std::optional<PixelRef> newest;  ///< Decoded and not yet taken by the main queue.
    std::uint64_t newestPts = 0;     ///< Its presentation time, in microseconds.
    bool handOffPosted = false;
    std::function<void()> onRecovery;

    // Decode queue only.
    std::unique_ptr<platform::VideoDecoder> decoder;
    bool broken = true;  ///< No frame is decoded until a usable configuration, or a flush after a failure.

    // Main queue only.
    VideoSink* owner = nullptr;  ///< For its callbacks; cleared when it goes.
    std::optional<PixelRef> shown;
    Size videoSize;
    std::optional<PixelRef> fadingPicture;
    TimePoint fadeStart;
    // Numbers the fades, so that a timer can tell whether its fade is still the latest.
    std::uint64_t fades = 0;

    /// Under the lock.
    void post(Work item, const std::shared_ptr<Core>& self) {
        // The count must equal the frames in the work list: it rises here, falls in drain, and
        // goes to zero where the frames are erased.
        if (std::holds_alternative<Frame>(item.what)) ++waitingFrames;
        work.push_back(std::move(item));
        // One task at a time works through the list, which keeps the order and means that the
        // decoder is not used by two tasks at once.
        if (draining) return;
        draining = true;
        decode.async([weak = std::weak_ptr(self)] {
            if (auto core = weak.lock()) core->drain(core);
        });
    }
    /// Under the lock: what the decoder has not started on is dropped, and it forgets what it holds.
    void dropWaitingFrames(const std::shared_ptr<Core>& self) {
        // Configurations stay in the list, so a new format still reaches the decoder when the
        // frames around it are dropped.
        std::erase_if(work, [](const Work& w) { return std::holds_alternative<Frame>(w.what); });
        waitingFrames = 0;
        // The stream number is not raised, so a frame being decoded at this moment may still be
        // shown.
        post({Flush{}, stream}, self);
    }

    void drain(const std::shared_ptr<Core>& self);
    void run(Work& item, const std::shared_ptr<Core>& self);
    void show(const std::shared_ptr<Core>& self);
};

}  // namespace

void Core::drain(const std::shared_ptr<Core>& self) {
    for (;;) {
        Work item;
        {
            std::lock_guard hold(lock);
            if (work.empty() || closed) {
                // Cleared under the same lock that found the list empty. Otherwise an item posted
                // in between would see a running task and be left lying.
                draining = false;
                return;
            }
            item = std::move(work.front());
            work.pop_front();
            if (std::holds_alternative<Frame>(item.what)) --waitingFrames;
        }
        // Runs without the lock: decoding would hold up the network queue, and run takes the lock
        // itself, which a std::mutex does not allow twice.
        run(item, self);
    }
}

void Core::run(Work& item, const std::shared_ptr<Core>& self) {
    auto fail = [&] {
        broken = true;
        std::lock_guard hold(lock);
        // A failure from an older stream is not reported, or the next enqueue would give up a new
        // stream that is still fine.
        if (item.stream == stream) failed = true;
    };
    if (auto* c = std::get_if<Configure>(&item.what)) {
        broken = !decoder || !decoder->configure(c->sps, c->pps);
        if (broken) {
            log("viewer").warn("the decoder refused the stream's parameter sets");
            fail();
        }
        return;
    }
    if (std::holds_alternative<Flush>(item.what)) {
        if (decoder) decoder->flush();
        broken = false;
        return;
    }
    // Frames already queued behind a failure are skipped here until a flush or a configuration
    // comes along.
    if (broken || !decoder) return;
    const auto& frame = std::get<Frame>(item.what);
    auto decoded = decoder->decode(frame.avcc, frame.ptsMicros);
    if (decoded.status == platform::VideoDecoder::Decoded::Status::failed) return fail();
    // Decoding can succeed without yielding a picture; the frame then simply shows nothing.
    if (decoded.status != platform::VideoDecoder::Decoded::Status::picture || !decoded.picture) return;
    std::lock_guard hold(lock);
    // The lock was free during decoding, so a reset or a new configuration may have ended this
    // stream meanwhile.
    if (item.stream != stream) return;
    // Replaces a picture the main queue has not taken yet. If frames 7 and 8 are both decoded
    // before it runs, only 8 is shown, so a slow main queue skips pictures and does not fall
    // behind.
    newest = std::move(decoded.picture);
    newestPts = decoded.ptsMicros;
    if (handOffPosted) return;
    handOffPosted = true;
    main.async([weak = std::weak_ptr(self)] {
        if (auto core = weak.lock()) core->show(core);
    });
}

void Core::show(const std::shared_ptr<Core>& self) {
    std::optional<PixelRef> picture;
    {
        std::lock_guard hold(lock);
        // Cleared in the same locked step that takes the picture, so one decoded from now on posts
        // a task of its own.
        handOffPosted = false;
        picture = std::exchange(newest, std::nullopt);
        if (picture) lag::stamp("shown", newestPts);
    }
    // The slot may be empty because a reset cleared it after this task was posted, and the owner
    // may be gone.
    if (!picture || !*picture || !owner) return;
    Size size{double((*picture)->width()), double((*picture)->height())};
    bool resized = size != videoSize;
    // Fades only from one picture to another of a different size. The first picture after a reset
    // also counts as resized, but there is nothing shown to fade from.
    if (resized && shown) {
        fadingPicture = shown;
        fadeStart = main.clock().now();
        main.after(VideoSink::fadeDuration, [weak = std::weak_ptr(self), fade = ++fades] {
            auto core = weak.lock();
            // A second resize during a fade raises the number from 1 to 2; the first timer still
            // holds 1 and leaves the newer fade alone.
            if (!core || core->fades != fade || !core->fadingPicture) return;
            core->fadingPicture.reset();
            if (core->owner && core->owner->onPicture) core->owner->onPicture();
        });
    }
    shown = std::move(picture);
    if (resized) {
        // The picture and the size are both stored before layOut runs, so a callback that asks the
        // sink gets the new values.
        videoSize = size;
        if (owner->layOut) owner->layOut(size);
    }
    // The owner is tested again because layOut runs outside code that may have destroyed the sink,
    // which clears it.
    if (owner && owner->onPicture) owner->onPicture();
}

// The Core is declared after the queue it refers to, and so is destroyed before it. The queue is
// null when the caller supplied one.
struct VideoSink::State {
    std::unique_ptr<AsioQueue> ownQueue;
    std::shared_ptr<Core> core;
};

VideoSink::VideoSink(Queue& main, platform::VideoDecoders& decoders) : state_(std::make_unique<State>()) {
    state_->ownQueue = std::make_unique<AsioQueue>("mirlbeam.decode");
    state_->core = std::make_shared<Core>(main, *state_->ownQueue, decoders.make());
    state_->core->owner = this;
}

VideoSink::VideoSink(Queue& main, platform::VideoDecoders& decoders, Queue& decode)
    : state_(std::make_unique<State>()) {
    state_->core = std::make_shared<Core>(main, decode, decoders.make());
    state_->core->owner = this;
}

VideoSink::~VideoSink() {
    state_->core->owner = nullptr;
    {
        std::lock_guard hold(state_->core->lock);
        // A drain under way holds the Core itself; it sees this before its next item and leaves
        // the rest of the list undone.
        state_->core->closed = true;
    }
    // Waits for a frame that is being decoded; the decoder then goes with the rest.
    if (state_->ownQueue) state_->ownQueue->stop();
}

void VideoSink::configure(const VideoConfig& config) {
    auto& core = *state_->core;
    std::lock_guard hold(core.lock);
    core.hasFormat = H264::formatDescription(config.sps, config.pps).has_value();
    core.waitingForKeyframe = true;
    core.failed = false;
    // Raised even when the parameter sets are unusable, so pictures still being decoded from the
    // former stream are thrown away.
    ++core.stream;
    if (core.hasFormat) core.post({Configure{config.sps, config.pps}, core.stream}, state_->core);
}

// Returns true when there is no usable format, when the decoder has failed, or when too many
// frames wait. It returns false for a frame that was posted, that was skipped while waiting for a
// key frame, or that could not be split into units.
bool VideoSink::enqueue(const VideoFrame& frame) {
    auto& core = *state_->core;
    std::function<void()> recovery;
    {
        std::lock_guard hold(core.lock);
        if (!core.hasFormat) return true;
        if (core.waitingForKeyframe) {
            // Skipped without returning true again, so one loss is reported once and not with each
            // frame that follows it.
            if (!frame.isKeyframe) return false;
            core.waitingForKeyframe = false;
        }
        if (core.failed) {
            core.failed = false;
            core.waitingForKeyframe = true;
            // The flush this posts also ends the broken state on the decode queue. The frame that
            // meets the failure is dropped too.
            core.dropWaitingFrames(state_->core);
            return true;
        }
        auto units = H264::nalUnits(frame.avcc);
        if (!units || units->empty()) return false;
        // Tested before posting, so no more than maxWaitingFrames ever wait; the frame that would
        // exceed that empties the list instead.
        if (core.waitingFrames >= maxWaitingFrames) {
            log("viewer").warn("decoding fell {} frames behind; waiting for a key frame", core.waitingFrames);
            core.waitingForKeyframe = true;
            core.dropWaitingFrames(state_->core);
            return true;
        }
        core.post({Frame{frame.avcc, frame.ptsMicros}, core.stream}, state_->core);
        // Taken out as it is read, so the action runs once. It follows the first frame posted for
        // decoding, not the first picture shown.
        recovery = std::exchange(core.onRecovery, nullptr);
    }
    // Outside the lock, so that the action may call into the sink.
    if (recovery) recovery();
    return false;
}

void VideoSink::setOnRecovery(std::function<void()> action) {
    std::lock_guard hold(state_->core->lock);
    state_->core->onRecovery = std::move(action);
}

void VideoSink::reset() {
    auto& core = *state_->core;
    MIRL_ASSERT_ON(core.main);
    // Emptied before layOut runs: snapshot goes by this size, so a callback already gets no
    // picture although the old one is still held below.
    core.videoSize = {};
    if (layOut) layOut({});
    {
        std::lock_guard hold(core.lock);
        // A frame being decoded now can't be called back; the new number makes run drop its
        // picture.
        ++core.stream;
        core.hasFormat = false;
        core.waitingForKeyframe = true;
        core.failed = false;
        // Flushes already queued are kept, while frames and configurations of the ended stream go.
        std::erase_if(core.work, [](const Work& w) { return !std::holds_alternative<Flush>(w.what); });
        core.waitingFrames = 0;
        core.newest.reset();
        core.post({Flush{}, core.stream}, state_->core);
    }
    core.shown.reset();
    core.fadingPicture.reset();
    // Makes a pending fade timer stale, so it can't cut short a fade that begins after the reset.
    ++core.fades;
    if (onPicture) onPicture();
}

std::optional<PixelRef> VideoSink::snapshot() const {
    MIRL_ASSERT_ON(state_->core->main);
    if (state_->core->videoSize == Size{}) return std::nullopt;
    return state_->core->shown;
}

Size VideoSink::videoSize() const {
    return state_->core->videoSize;
}

std::optional<VideoSink::Fading> VideoSink::fading() const {
    auto& core = *state_->core;
    if (!core.fadingPicture) return std::nullopt;
    auto elapsed = core.main.clock().now() - core.fadeStart;
    // The timer may run late, so the time is tested here as well, which keeps the weight above
    // zero.
    if (elapsed >= fadeDuration) return std::nullopt;
    // The old picture's weight falls evenly from 1 towards 0; a quarter of the way through it is
    // 0.75.
    return Fading{*core.fadingPicture, 1.0 - Seconds(elapsed) / Seconds(fadeDuration)};
}

}  // namespace mirl
