/*
 * Streams frames to disk as an AVI file in one forward pass, then goes back to fill in what was
 * unknown at the start. Open writes a fixed 224-byte header with placeholder sizes and counts,
 * WriteFrame appends one chunk per picture and remembers its place in index_, and Close appends
 * the index and patches the header. Sequential output goes through Put, which keeps size_ equal to
 * the bytes written and latches failed_ on the first short write; later steps then refuse or
 * report kAviErrFileWrite. Motion JPEG frames pass through libjpeg into jpeg_ before they are
 * appended.
 */
#include "kt/video/avi.h"

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

namespace kt::video {

namespace {

constexpr std::uint32_t kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr std::uint32_t kList = MakeFourCC('L', 'I', 'S', 'T');
// The two flags share a value but belong to different fields: this one goes into each index entry,
// the next into the main header's flags.
constexpr std::uint32_t kAviIndexFlagKeyFrame = 0x10;
constexpr std::uint32_t kAviHasIndex = 0x10;

// Header positions patched on close.
constexpr std::uint64_t kRiffSizeAt = 4;
constexpr std::uint64_t kTotalFramesAt = 48;        // avih dwTotalFrames
constexpr std::uint64_t kAvihBufferSizeAt = 60;     // avih dwSuggestedBufferSize
constexpr std::uint64_t kStreamLengthAt = 140;      // strh dwLength
constexpr std::uint64_t kStreamBufferSizeAt = 144;  // strh dwSuggestedBufferSize
// These offsets hold only for the exact sequence of writes in Open. Adding or resizing a header
// field there means changing them here too.
constexpr std::uint64_t kMoviSizeAt = 216;          // LIST 'movi' size

// `base` must stay the first member: libjpeg hands back a pointer to it, and OnJpegError casts
// that to the whole struct to reach `jump`.
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default handler ends the process. Jumping
// back into EncodeJpeg turns the error into a false result instead.
void OnJpegError(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

// RIFF chunks start on even offsets, so an odd size is rounded up: 5 gives 6, 4 stays 4.
std::uint32_t Padded(std::size_t size) { return static_cast<std::uint32_t>((size + 1) & ~std::size_t{1}); }

}  // namespace

// Returns 0 for non-positive dimensions and for a frame whose size does not fit in 32 bits; Open
// relies on that to reject the format. A width of 3 needs 72 bits, (72 + 31) / 32 = 3 words, so 12
// bytes per row.
std::uint32_t BitmapImageSize(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const std::uint64_t row = ((static_cast<std::uint64_t>(width) * 24 + 31) / 32) * 4;
  const std::uint64_t size = row * static_cast<std::uint64_t>(height);
  return size > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(size);
}

std::vector<CompressorInfo> InstalledCompressors() { return {{kCodecMotionJpeg, "MJPEG"}}; }

// The result of Close is lost here; call Close directly to learn whether the file was completed.
AviWriter::~AviWriter() { Close(); }

// After one failure nothing more is appended, so callers may issue a run of writes and check
// failed_ once at the end, as Open and Close do.
bool AviWriter::Put(const void* data, std::size_t size) {
  if (failed_ || file_ == nullptr) return false;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
    failed_ = true;
    return false;
  }
  size_ += size;
  return true;
}

bool AviWriter::PutU32(std::uint32_t value) {
  // Low byte first whatever the host's byte order, which also puts the first letter of a
  // MakeFourCC code first in the file.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 24)};
  return Put(bytes, 4);
}

// Overwrites four bytes in place. It leaves size_ alone and the file position inside the header,
// so it may run only after the last append.
bool AviWriter::PatchU32(std::uint64_t position, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 24)};
  return std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0 &&
         std::fwrite(bytes, 1, 4, file_) == 4;
}

std::int32_t AviWriter::Open(const std::string& path, const BitmapHeader& format,
                             std::int32_t frames_per_second, std::uint32_t codec) {
  // All arguments are checked before fopen, because "wb" empties an existing file; a rejected call
  // leaves that file untouched.
  if (file_ != nullptr) return kAviErrBadParam;
  if (codec != kCodecUncompressed && codec != kCodecMotionJpeg) return kAviErrNoCompressor;
  if (format.width <= 0 || format.height <= 0 || format.bit_count != 24 ||
      BitmapImageSize(format.width, format.height) == 0) {
    return kAviErrBadFormat;
  }
  if (frames_per_second < 1) return kAviErrBadParam;
  // Cleared so that the test below sees only an error set by this fopen.
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    return errno == EACCES || errno == EROFS || errno == EPERM ? kAviErrReadOnly : kAviErrFileOpen;
  }
  format_ = format;
  // The caller's size_image is ignored; the computed value is what WriteFrame demands and the
  // headers state.
  format_.size_image = BitmapImageSize(format.width, format.height);
  fps_ = frames_per_second;
  codec_ = codec;
  // Per-file state starts afresh, while the size limit and JPEG quality carry over from one file
  // to the next.
  size_ = 0;
  failed_ = false;
  largest_chunk_ = 0;
  index_.clear();

  const std::uint32_t width = static_cast<std::uint32_t>(format_.width);
  const std::uint32_t height = static_cast<std::uint32_t>(format_.height);
  const std::uint32_t compression = codec == kCodecMotionJpeg ? kCodecMotionJpeg : 0;
  const std::uint32_t handler = codec == kCodecMotionJpeg ? kCodecMotionJpeg : MakeFourCC('D', 'I', 'B', ' ');
  // RIFF 'AVI '
  PutU32(kRiff);
  PutU32(0);  // patched
  PutU32(MakeFourCC('A', 'V', 'I', ' '));
  // LIST 'hdrl' (4 + 64 + 124 = 192 bytes)
  PutU32(kList);
  PutU32(4 + (8 + 56) + (8 + 4 + (8 + 56) + (8 + 40)));
  PutU32(MakeFourCC('h', 'd', 'r', 'l'));
  // 'avih'
  PutU32(MakeFourCC('a', 'v', 'i', 'h'));
  PutU32(56);
  // Integer division: 30 frames per second gives 33333. The exact rate is the stream header's rate
  // over scale, 30 / 1.
  PutU32(static_cast<std::uint32_t>(1000000 / frames_per_second));  // microseconds per frame
  PutU32(format_.size_image * static_cast<std::uint32_t>(frames_per_second));  // max bytes/s
  PutU32(0);                                   // padding granularity
  PutU32(kAviHasIndex);                        // flags
  PutU32(0);                                   // total frames, patched
  PutU32(0);                                   // initial frames
  PutU32(1);                                   // streams
  PutU32(format_.size_image);                  // suggested buffer size, patched
  PutU32(width);
  PutU32(height);
  for (int i = 0; i < 4; ++i) PutU32(0);       // reserved
  // LIST 'strl'
  PutU32(kList);
  PutU32(4 + (8 + 56) + (8 + 40));
  PutU32(MakeFourCC('s', 't', 'r', 'l'));
  // 'strh'
  PutU32(MakeFourCC('s', 't', 'r', 'h'));
  PutU32(56);
  PutU32(MakeFourCC('v', 'i', 'd', 's'));
  PutU32(handler);
  PutU32(0);                                   // flags
  PutU32(0);                                   // priority, language
  PutU32(0);                                   // initial frames
  PutU32(1);                                   // scale
  PutU32(static_cast<std::uint32_t>(frames_per_second));  // rate
  PutU32(0);                                   // start
  PutU32(0);                                   // length, patched
  PutU32(format_.size_image);                  // suggested buffer size, patched
  PutU32(0xFFFFFFFFu);                         // quality: default
  PutU32(0);                                   // sample size: varies
  const std::uint16_t frame[4] = {0, 0, static_cast<std::uint16_t>(width),
                                  static_cast<std::uint16_t>(height)};
  Put(frame, sizeof(frame));
  // 'strf': the bitmap header
  PutU32(MakeFourCC('s', 't', 'r', 'f'));
  // The first 40 is the chunk's size, the second the bitmap header's own size field.
  PutU32(40);
  PutU32(40);
  PutU32(width);
  PutU32(height);
  const std::uint16_t planes_bits[2] = {1, 24};
  Put(planes_bits, sizeof(planes_bits));
  PutU32(compression);
  PutU32(format_.size_image);
  PutU32(0);  // x pixels per metre
  PutU32(0);  // y pixels per metre
  PutU32(0);  // colours used
  PutU32(0);  // colours important
  // LIST 'movi'
  PutU32(kList);
  PutU32(0);  // patched
  // Index offsets and the 'movi' size both count from this position, 220, where the list type is
  // written next.
  movi_list_type_position_ = size_;
  PutU32(MakeFourCC('m', 'o', 'v', 'i'));
  // One check covers all the writes above, and confirms that the header ends at 216 + 8 = 224, as
  // the patch positions assume.
  if (failed_ || size_ != kMoviSizeAt + 8) {
    std::fclose(file_);
    file_ = nullptr;
    return kAviErrFileWrite;
  }
  return kAviOk;
}

// Leaves the compressed picture in jpeg_, replacing the previous one. A false return does not set
// failed_, so later frames can still be written.
bool AviWriter::EncodeJpeg(const std::uint8_t* pixels) {
  jpeg_compress_struct info;
  JpegErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  unsigned char* output = nullptr;
  unsigned long output_size = 0;  // NOLINT(runtime/int): the library's type
  // setjmp returns 0 on the direct call; OnJpegError comes back here with 1.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(output);
    return false;
  }
  jpeg_create_compress(&info);
  // libjpeg allocates the output buffer with malloc and hands it over, hence the free after the
  // copy into jpeg_.
  jpeg_mem_dest(&info, &output, &output_size);
  info.image_width = static_cast<JDIMENSION>(format_.width);
  info.image_height = static_cast<JDIMENSION>(format_.height);
  info.input_components = 3;
  // A libjpeg-turbo extension that reads pixels in B, G, R order, so the rows need no swapping. It
  // must be set before jpeg_set_defaults, which picks the file's colour space from it.
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  // Must follow jpeg_set_defaults, which resets the quality tables.
  jpeg_set_quality(&info, jpeg_quality_, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t row_bytes = static_cast<std::size_t>(format_.size_image / format_.height);
  // The bitmap rows run bottom up; JPEG rows top down.
  while (info.next_scanline < info.image_height) {
    // With a height of 3, scanlines 0, 1, 2 read bitmap rows 2, 1, 0.
    const std::size_t row = static_cast<std::size_t>(format_.height) - 1 - info.next_scanline;
    JSAMPROW pointer = const_cast<JSAMPROW>(pixels + row * row_bytes);
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  jpeg_.assign(output, output + output_size);
  std::free(output);
  return true;
}

std::int32_t AviWriter::WriteFrame(const std::uint8_t* pixels, std::size_t size) {
  if (file_ == nullptr) return kAviErrBadParam;
  if (failed_) return kAviErrFileWrite;
  // A larger buffer is accepted, but only its first size_image bytes are used.
  if (pixels == nullptr || size < format_.size_image) return kAviErrBadSize;
  const std::uint8_t* data = pixels;
  std::size_t data_size = format_.size_image;
  std::uint32_t chunk_id = MakeFourCC('0', '0', 'd', 'b');
  if (codec_ == kCodecMotionJpeg) {
    if (!EncodeJpeg(pixels)) return kAviErrMemory;
    data = jpeg_.data();
    data_size = jpeg_.size();
    chunk_id = MakeFourCC('0', '0', 'd', 'c');
  }
  // What the file needs to stay complete after this frame: the chunk, and the index with one
  // more entry.
  const std::uint64_t after = size_ + 8 + Padded(data_size) + 8 + 16 * (index_.size() + 1);
  // Tested before anything is written, so a refused frame leaves the file and index as they were,
  // and a smaller one may still fit.
  if (after > size_limit_) return kAviErrSizeLimit;
  const std::uint64_t chunk_position = size_;
  // The chunk states the unpadded size; the zero byte after odd data is counted only in size_.
  if (!PutU32(chunk_id) || !PutU32(static_cast<std::uint32_t>(data_size)) ||
      !Put(data, data_size) || (data_size % 2 != 0 && !Put("\0", 1))) {
    return kAviErrFileWrite;
  }
  // Points at the chunk's header, not its data: the first frame gets 224 - 220 = 4.
  index_.push_back({static_cast<std::uint32_t>(chunk_position - movi_list_type_position_),
                    static_cast<std::uint32_t>(data_size)});
  if (data_size > largest_chunk_) largest_chunk_ = static_cast<std::uint32_t>(data_size);
  return kAviOk;
}

std::int32_t AviWriter::Close() {
  if (file_ == nullptr) return kAviOk;
  // Taken before the index is appended, since 'idx1' lies outside the 'movi' list.
  const std::uint64_t movi_end = size_;
  PutU32(MakeFourCC('i', 'd', 'x', '1'));
  PutU32(static_cast<std::uint32_t>(16 * index_.size()));
  const std::uint32_t chunk_id =
      codec_ == kCodecMotionJpeg ? MakeFourCC('0', '0', 'd', 'c') : MakeFourCC('0', '0', 'd', 'b');
  for (const IndexEntry& entry : index_) {
    PutU32(chunk_id);
    PutU32(kAviIndexFlagKeyFrame);
    PutU32(entry.offset);
    PutU32(entry.size);
  }
  const std::uint32_t frames = static_cast<std::uint32_t>(index_.size());
  // With no frames written, the uncompressed frame size stands in for the largest chunk.
  const std::uint32_t buffer = largest_chunk_ > 0 ? largest_chunk_ : format_.size_image;
  bool ok = !failed_;
  // The RIFF size leaves out its own tag and size field, hence 8 less than the file.
  ok = ok && PatchU32(kRiffSizeAt, static_cast<std::uint32_t>(size_ - 8));
  ok = ok && PatchU32(kTotalFramesAt, frames);
  ok = ok && PatchU32(kAvihBufferSizeAt, buffer);
  ok = ok && PatchU32(kStreamLengthAt, frames);
  ok = ok && PatchU32(kStreamBufferSizeAt, buffer);
  ok = ok && PatchU32(kMoviSizeAt, static_cast<std::uint32_t>(movi_end - movi_list_type_position_));
  // fclose comes first in the expression so that it runs even after a failure; it also flushes
  // buffered data, so its own error counts.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok ? kAviOk : kAviErrFileWrite;
}

}  // namespace kt::video
