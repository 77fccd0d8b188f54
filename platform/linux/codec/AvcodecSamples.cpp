#include "platform/linux/codec/AvcodecSamples.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <cstring>
#include <limits>

namespace mirl::H264 {

void FreePacket::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}

std::optional<Packet> sampleBuffer(ByteView avcc, const Format& format, std::uint64_t ptsMicros) {
    if (format.parameterSets.size() < 2 || avcc.empty() ||
        avcc.size() > std::size_t(std::numeric_limits<int>::max()) || !nalUnits(avcc) ||
        ptsMicros > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    Packet packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), int(avcc.size())) < 0) return std::nullopt;
    std::memcpy(packet->data, avcc.data(), avcc.size());
    packet->pts = std::int64_t(ptsMicros);
    packet->dts = AV_NOPTS_VALUE;
    packet->duration = 0;
    packet->time_base = {1, ptsPerSecond};
    return packet;
}

}  // namespace mirl::H264
