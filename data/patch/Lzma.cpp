// SPDX-License-Identifier: GPL-3.0-or-later
// xdelta3's xz secondary (id 2): each kind of section is one xz stream
// (LZMA2 filter) for the whole patch, flushed at the end of every section
// and never finished; a section is the bytes between two flushes. Decoded
// with liblzma, under a memory limit that covers the largest dictionary
// xdelta3's presets use.

#include "data/patch/Secondary.h"

#ifdef QUARNEL_LZMA
#include <lzma.h>
#endif

#include <string>

namespace patchdecode {

#ifdef QUARNEL_LZMA
namespace {

// xz -9 (xdelta3 -9) needs 65 MiB to decode; a stream that wants more was
// not made by xdelta3. A patch has three streams, one per kind of section.
constexpr uint64_t LzmaMemoryLimit = uint64_t(80) << 20;

class TLzmaDecoder final : public TSecondaryDecoder {
public:
    TLzmaDecoder() { ready_ = lzma_stream_decoder(&stream_, LzmaMemoryLimit, 0) == LZMA_OK; }
    ~TLzmaDecoder() override { lzma_end(&stream_); }
    TLzmaDecoder(const TLzmaDecoder&) = delete;
    TLzmaDecoder& operator=(const TLzmaDecoder&) = delete;

    TStatus Decode(std::span<const uint8_t> in, size_t size, std::vector<uint8_t>* out) override
    {
        if (!ready_)
            return Failure("the xz decoder could not start");
        if (ended_)
            return Failure("data after the end of the xz stream");
        out->resize(size);
        stream_.next_in = in.data();
        stream_.avail_in = in.size();
        stream_.next_out = out->data();
        stream_.avail_out = out->size();
        while (stream_.avail_in != 0 || stream_.avail_out != 0) {
            const size_t inBefore = stream_.avail_in, outBefore = stream_.avail_out;
            const lzma_ret ret = lzma_code(&stream_, LZMA_RUN);
            if (ret == LZMA_STREAM_END) {
                ended_ = true;
                break;
            }
            if (ret == LZMA_MEMLIMIT_ERROR)
                return Failure("the xz stream needs more than " + std::to_string(LzmaMemoryLimit >> 20) +
                               " MiB to decode");
            if (ret != LZMA_OK)
                return Failure("the xz stream is damaged (liblzma error " + std::to_string(int(ret)) + ")");
            if (stream_.avail_in == inBefore && stream_.avail_out == outBefore)
                return Failure(stream_.avail_out != 0 ? "the section ends early" : "bytes left over after the section");
        }
        if (stream_.avail_out != 0)
            return Failure("the section ends early");
        if (stream_.avail_in != 0)
            return Failure("bytes left over after the section");
        return TStatus::Success();
    }

private:
    static TStatus Failure(const std::string& why)
    {
        return TStatus::Failure(TReason::MalformedPatch, "xz data: " + why);
    }

    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool ready_ = false;
    bool ended_ = false;
};

}  // namespace

bool HaveLzmaDecoder() { return true; }
std::unique_ptr<TSecondaryDecoder> MakeLzmaDecoder() { return std::make_unique<TLzmaDecoder>(); }
#else
bool HaveLzmaDecoder() { return false; }
std::unique_ptr<TSecondaryDecoder> MakeLzmaDecoder() { return nullptr; }
#endif

}  // namespace patchdecode
