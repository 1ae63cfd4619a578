/*
 * Encodes mono samples to Ogg Opus and passes the pages to the output file as they are made. The
 * constructor builds the comment header and the encoder, append() feeds it, and finish() drains
 * what the encoder still holds. Errors end up in the output file, whose ok() is the state that
 * stops the later calls.
 */
#include "audio/OpusWriter.hpp"

#include <opusenc.h>

#include <memory>
#include <string>

namespace audio {

namespace {

int writePage(void* user, const unsigned char* bytes, opus_int32 length) {
    auto* writer = static_cast<OpusWriter*>(user);
    // libopusenc wants 0 for success, the reverse of what write() returns.
    return writer->file().write({bytes, static_cast<std::size_t>(length)}) ? 0 : 1;
}

int closeStream(void*) { return 0; }   // the output set closes the file

constexpr OpusEncCallbacks callbacks{writePage, closeStream};

struct CommentsDeleter {
    void operator()(OggOpusComments* comments) const { ope_comments_destroy(comments); }
};

}   // namespace

OpusWriter::OpusWriter(cli::OutputFile& file, std::uint32_t rateHz, const TrackTags& tags, std::int32_t serial)
    : file_(file) {
    // The guard frees the comments on each way out, the early returns included.
    const std::unique_ptr<OggOpusComments, CommentsDeleter> comments(ope_comments_create());
    if (!comments) {
        file_.fail("libopusenc could not make the comments");
        return;
    }
    for (const auto& [name, value] : tags.comments) {
        if (!check(ope_comments_add(comments.get(), name.c_str(), value.c_str()), "a comment")) return;
    }
    if (tags.cover) {
        const auto* png = reinterpret_cast<const char*>(tags.cover->png.data());
        if (!check(ope_comments_add_picture_from_memory(comments.get(), png, tags.cover->png.size(), frontCoverPicture,
                                                        tags.cover->description.c_str()),
                   "the cover")) {
            return;
        }
    }
    int error = OPE_OK;
    encoder_ =
        ope_encoder_create_callbacks(&callbacks, this, comments.get(), static_cast<opus_int32>(rateHz), 1, 0, &error);
    if (!check(error, "the encoder")) return;
    // The serial number must be set before any samples go in; once the headers are written it is
    // too late.
    check(ope_encoder_ctl(encoder_, OPE_SET_SERIALNO(serial)), "the serial number");
    check(ope_encoder_ctl(encoder_, OPUS_SET_BITRATE(opusBitrate)), "the bit rate");
}

OpusWriter::~OpusWriter() {
    if (encoder_ != nullptr) ope_encoder_destroy(encoder_);
}

bool OpusWriter::check(int status, const char* what) {
    // Only the first failure is recorded, so a reason the file already holds is not replaced by
    // the library error that follows from it.
    if (status != OPE_OK && file_.ok()) file_.fail(std::string("libopusenc: ") + what + ": " + ope_strerror(status));
    return file_.ok();
}

bool OpusWriter::append(std::span<const std::int16_t> samples) {
    if (!file_.ok() || finished_ || samples.empty()) return file_.ok();
    return check(ope_encoder_write(encoder_, samples.data(), static_cast<int>(samples.size())), "encoding");
}

bool OpusWriter::finish() {
    if (finished_) return file_.ok();
    // Set before draining, so that a second call cannot drain again, even after a failure.
    finished_ = true;
    if (!file_.ok()) return false;
    return check(ope_encoder_drain(encoder_), "the stream's end");
}

}   // namespace audio
