#include "MediaRender.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <GLES3/gl3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    double timeBase = 0;      // seconds per pts unit
    double framePts = -1;     // seconds of the frame held in rgba, -1: none yet
    double loopStart = 0;     // clock seconds at which the current loop of the clip began
    bool started = false;
    std::chrono::steady_clock::time_point clockStart;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;

    ~Decoder() { Close(); }
    void Close()
    {
        sws_freeContext(scale);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        scale = nullptr;
        stream = -1;
        framePts = -1;
        started = false;
    }
};
Decoder s_decoder;

std::string ClipPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ClipPath), &info) || !info.dli_fname) return "BlueDoveMediaRender.mp4";
    std::string self = info.dli_fname;
    auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "BlueDoveMediaRender.mp4";
}

bool Open(Decoder& d, const std::string& path)
{
    d.Close();
    if (avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0) {
        std::fprintf(stderr, "BlueDoveMediaRender: cannot open %s\n", path.c_str());
        return false;
    }
    if (avformat_find_stream_info(d.format, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d.stream < 0 || !codec) {
        std::fprintf(stderr, "BlueDoveMediaRender: %s has no video stream\n", path.c_str());
        return false;
    }
    AVStream* st = d.format->streams[d.stream];
    d.codec = avcodec_alloc_context3(codec);
    if (!d.codec || avcodec_parameters_to_context(d.codec, st->codecpar) < 0 || avcodec_open2(d.codec, codec, nullptr) < 0) {
        std::fprintf(stderr, "BlueDoveMediaRender: cannot start the decoder\n");
        d.Close();
        return false;
    }
    d.width = d.codec->width;
    d.height = d.codec->height;
    d.scale = sws_getContext(d.width, d.height, d.codec->pix_fmt, d.width, d.height, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                             nullptr, nullptr, nullptr);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.scale || !d.packet || !d.frame) {
        d.Close();
        return false;
    }
    d.timeBase = av_q2d(st->time_base);
    d.rgba.assign(size_t(d.width) * size_t(d.height) * 4, 0);
    return true;
}

// The next decoded frame into rgba, rows flipped so that the first lands at the bottom. False at the end.
bool NextFrame(Decoder& d)
{
    for (;;) {
        int rc = avcodec_receive_frame(d.codec, d.frame);
        if (rc == 0) {
            int64_t pts = d.frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : d.frame->best_effort_timestamp;
            d.framePts = double(pts) * d.timeBase;
            uint8_t* lastRow = d.rgba.data() + size_t(d.height - 1) * size_t(d.width) * 4;
            uint8_t* dst[4] = {lastRow, nullptr, nullptr, nullptr};
            int stride[4] = {-d.width * 4, 0, 0, 0};
            sws_scale(d.scale, d.frame->data, d.frame->linesize, 0, d.height, dst, stride);
            av_frame_unref(d.frame);
            return true;
        }
        if (rc == AVERROR_EOF) return false;
        if (rc != AVERROR(EAGAIN)) return false;
        // The decoder wants input.
        if (av_read_frame(d.format, d.packet) < 0) {
            avcodec_send_packet(d.codec, nullptr);  // drain what it holds
            continue;
        }
        if (d.packet->stream_index == d.stream) avcodec_send_packet(d.codec, d.packet);
        av_packet_unref(d.packet);
    }
}

void Rewind(Decoder& d)
{
    av_seek_frame(d.format, d.stream, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(d.codec);
    d.framePts = -1;
}

void OnRenderEvent(int eventId)
{
    Decoder& d = s_decoder;
    if (!d.codec || eventId <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (!d.started) {
        d.started = true;
        d.clockStart = now;
        d.loopStart = 0;
    }
    const double clock = std::chrono::duration<double>(now - d.clockStart).count();
    const double due = clock - d.loopStart;
    bool have = d.framePts >= 0;
    while (!have || d.framePts + 1e-6 < due) {
        if (!NextFrame(d)) {
            if (!have) return;  // an empty clip
            Rewind(d);
            d.loopStart = clock;
            have = NextFrame(d);
            break;
        }
        have = true;
    }
    if (!have) return;
    glBindTexture(GL_TEXTURE_2D, GLuint(eventId));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, d.width, d.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, d.rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

}  // namespace

extern "C" {

void InitNDK() { Open(s_decoder, ClipPath()); }

void* EasyMovieTextureRender() { return reinterpret_cast<void*>(&OnRenderEvent); }

}  // extern "C"
