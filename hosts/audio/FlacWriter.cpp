/*
 * Feeds 16-bit samples to libFLAC and stores the encoded bytes it hands back through callbacks.
 * The constructor sets up the encoder and its metadata, append passes samples on, and finish
 * flushes what is left and lets libFLAC go back to complete the header. The callbacks reach the
 * writer through a client pointer and share position_ and size_, which tell an append from an
 * overwrite. Errors gather in the output file, whose state append and finish return.
 */
#include "audio/FlacWriter.hpp"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <string>

namespace audio {

namespace {

constexpr unsigned bitsPerSample = 16;
constexpr unsigned compressionLevel = 8;
constexpr unsigned paddingBytes = 8192;   // room for a tag editor to grow the comments in place
constexpr unsigned seekPointSeconds = 10;
constexpr unsigned pictureDepth = 24;

FLAC__StreamEncoderWriteStatus writeBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, unsigned,
                                          unsigned, void* client) {
    // A false from put becomes a fatal status, which makes libFLAC stop encoding.
    return static_cast<FlacWriter*>(client)->put({buffer, bytes}) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                  : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus seekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) {
    auto* writer = static_cast<FlacWriter*>(client);
    // Unsupported tells libFLAC to do without going back, whereas an error would fail the
    // encoding.
    if (!writer->seekable()) return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
    return writer->seek(offset) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus tellWhere(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) {
    const auto* writer = static_cast<FlacWriter*>(client);
    if (!writer->seekable()) return FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED;
    *offset = writer->position();
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

FLAC__StreamMetadata* commentBlock(const TrackTags& tags) {
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    for (const auto& [name, value] : tags.comments) {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        // A name or value that Vorbis comments do not allow makes this return false, and that tag
        // is left out.
        if (FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(), value.c_str())) {
            // The entry's memory was allocated by the call above; without a copy, the block takes
            // it over and frees it.
            FLAC__metadata_object_vorbiscomment_append_comment(block, entry, /*copy=*/false);
        }
    }
    return block;
}

FLAC__StreamMetadata* pictureBlock(const CoverPicture& cover) {
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
    block->data.picture.type = static_cast<FLAC__StreamMetadata_Picture_Type>(frontCoverPicture);
    // libFLAC's setters take non-const pointers, hence the local copies; the final true makes it
    // copy the data again, so the locals may go when the function returns.
    std::string mime = "image/png";
    FLAC__metadata_object_picture_set_mime_type(block, mime.data(), true);
    std::string description = cover.description;
    FLAC__metadata_object_picture_set_description(block, reinterpret_cast<FLAC__byte*>(description.data()), true);
    block->data.picture.width = static_cast<FLAC__uint32>(cover.width);
    block->data.picture.height = static_cast<FLAC__uint32>(cover.height);
    block->data.picture.depth = pictureDepth;
    std::vector<std::uint8_t> png = cover.png;
    FLAC__metadata_object_picture_set_data(block, png.data(), static_cast<FLAC__uint32>(png.size()), true);
    return block;
}

}   // namespace

FlacWriter::FlacWriter(cli::OutputFile& file, std::uint32_t rateHz, std::uint64_t frames, const TrackTags& tags)
    : file_(file), encoder_(FLAC__stream_encoder_new()) {
    if (encoder_ == nullptr) {
        file_.fail("libFLAC could not make an encoder");
        return;
    }
    // libFLAC accepts settings and metadata only before the stream is initialised, so all of this
    // must precede the init call.
    FLAC__stream_encoder_set_channels(encoder_, 1);
    FLAC__stream_encoder_set_bits_per_sample(encoder_, bitsPerSample);
    FLAC__stream_encoder_set_sample_rate(encoder_, rateHz);
    FLAC__stream_encoder_set_compression_level(encoder_, compressionLevel);
    FLAC__stream_encoder_set_total_samples_estimate(encoder_, frames);

    blocks_.push_back(commentBlock(tags));
    if (tags.cover) blocks_.push_back(pictureBlock(*tags.cover));
    FLAC__StreamMetadata* seekTable = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    if (frames > 0) {
        // At 48000 Hz the spacing is 480000 samples, so a sound of 1200000 samples gets points at
        // 0, 480000 and 960000. These are templates; their offsets are filled in during encoding.
        FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(seekTable, seekPointSeconds * rateHz,
                                                                                 frames);
        FLAC__metadata_object_seektable_template_sort(seekTable, /*compact=*/true);
    }
    blocks_.push_back(seekTable);
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    padding->length = paddingBytes;
    blocks_.push_back(padding);
    FLAC__stream_encoder_set_metadata(encoder_, blocks_.data(), static_cast<unsigned>(blocks_.size()));

    // Initialising already writes the stream's header and metadata, so put runs before the
    // constructor returns. The encoder keeps this pointer, so the writer must stay at one address.
    const FLAC__StreamEncoderInitStatus status =
        FLAC__stream_encoder_init_stream(encoder_, writeBytes, seekTo, tellWhere, nullptr, this);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        file_.fail(std::string("libFLAC refused the stream: ") + FLAC__StreamEncoderInitStatusString[status]);
    }
}

FlacWriter::~FlacWriter() {
    // The encoder refers to the metadata blocks without owning them, so it is deleted first.
    if (encoder_ != nullptr) FLAC__stream_encoder_delete(encoder_);
    for (FLAC__StreamMetadata* block : blocks_) FLAC__metadata_object_delete(block);
}

bool FlacWriter::put(std::span<const std::uint8_t> bytes) {
    // At the end of the file the bytes are appended; after a seek back they overwrite. With 1000
    // bytes written, a seek to 8 sends the next bytes through writeAt, and size_ stays 1000.
    const bool written = position_ == size_ ? file_.write(bytes) : file_.writeAt(position_, bytes);
    position_ += bytes.size();
    if (position_ > size_) size_ = position_;
    return written;
}

bool FlacWriter::seek(std::uint64_t offset) {
    // An offset equal to size_ is allowed and returns to appending; one beyond it would leave a
    // gap.
    if (offset > size_) return false;
    position_ = offset;
    return true;
}

bool FlacWriter::append(std::span<const std::int16_t> samples) {
    // A failed output returns here, which also keeps a null encoder from being used.
    if (!file_.ok() || finished_ || samples.empty()) return file_.ok();
    // libFLAC takes each sample as 32 bits whatever the stream's depth. With one channel, the
    // element count is also the count per channel it expects.
    wide_.assign(samples.begin(), samples.end());
    // If put caused the failure, the file already holds the reason, and the vaguer encoder state
    // must not replace it.
    if (!FLAC__stream_encoder_process_interleaved(encoder_, wide_.data(), static_cast<unsigned>(wide_.size())) &&
        file_.ok()) {
        file_.fail(std::string("libFLAC: ") + FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder_)]);
    }
    return file_.ok();
}

bool FlacWriter::finish() {
    if (finished_) return file_.ok();
    // Set before the work, so a second call only reports the outcome, even after a failure.
    finished_ = true;
    if (!file_.ok()) return false;
    // This encodes the last partial block and may seek back to the header, so the output must
    // still be open.
    if (!FLAC__stream_encoder_finish(encoder_) && file_.ok()) {
        file_.fail(std::string("libFLAC: ") + FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder_)]);
    }
    return file_.ok();
}

}   // namespace audio
