// A small Ogg Vorbis writer for tests, benchmarks and fuzz seeds: encodes float frames (one
// array per channel, values -1..1) through libvorbisenc into the bytes of an .ogg file.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Encodes the samples in one pass and returns the whole Ogg stream in memory. The three Vorbis
// headers go out first, then the samples pass in chunks through analysis, bitrate management and
// Ogg paging, and each finished page is appended to the result. An empty chunk ends the stream,
// after which the remaining pages are flushed and the encoder state is freed. The tone helper only
// builds sine samples and hands them on.
inline std::string MakeOgg(const std::vector<std::vector<float>>& channels, int rate, float quality = 0.4f) {
    const int numChannels = static_cast<int>(channels.size());
    // The first channel sets the length for all, so every other channel must hold at least as many
    // samples.
    const long frames = numChannels > 0 ? static_cast<long>(channels[0].size()) : 0;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, numChannels, rate, quality) != 0) {
        // Only info has been set up at this point, so it is all there is to release before the
        // throw.
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbis encoder refused the layout");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number, so it adds no difference between runs.
    ogg_stream_init(&stream, 1);

    std::string out;
    ogg_page page;
    auto append = [&out](const ogg_page& p) {
        out.append(reinterpret_cast<const char*>(p.header), static_cast<size_t>(p.header_len));
        out.append(reinterpret_cast<const char*>(p.body), static_cast<size_t>(p.body_len));
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // A decoder needs the headers in this order. The flush after them forces their pages out, so
    // audio data starts on a fresh page as Vorbis requires.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0) append(page);

    const long step = 1024;
    // With 2500 frames the chunks are 1024, 1024, 452 and then 0. The last, empty pass is needed
    // to end the stream.
    for (long at = 0;; at += step) {
        const long n = at < frames ? std::min(step, frames - at) : 0;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (int c = 0; c < numChannels; ++c)
                for (long i = 0; i < n; ++i) buffer[c][i] = channels[static_cast<size_t>(c)][static_cast<size_t>(at + i)];
        }
        // Writing 0 samples tells the encoder that the input is over, so the loop below then
        // drains the final blocks.
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) append(page);
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) append(page);
    // The block and the dsp state refer to info, so info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// A sine tone of the given frames on every channel (the second channel at half amplitude).
inline std::string MakeOggTone(int numChannels, int rate, int frames, float hz = 440.0f) {
    std::vector<std::vector<float>> channels(static_cast<size_t>(numChannels));
    // Channel 0 peaks at 0.5 and every later channel at 0.25, so a test can tell the first from
    // the others.
    for (int c = 0; c < numChannels; ++c) {
        channels[static_cast<size_t>(c)].resize(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            channels[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                (c == 0 ? 0.5f : 0.25f) * std::sin(6.2831853f * hz * static_cast<float>(i) / static_cast<float>(rate));
    }
    return MakeOgg(channels, rate);
}
