// KtVideo: a writer of RIFF AVI video files, in place of the system's video file library and its
// installable compressors. One video stream ('vids') of key frames, 24-bit BGR frames given
// bottom row first (the bitmap layout), stored uncompressed or as Motion JPEG, with an 'idx1'
// index. Files never outgrow what every player reads: a frame that would take the file past the
// size limit (1 GiB unless set) is refused with kAviErrSizeLimit, and the file written so far
// stays complete and playable once closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kt::video {

// A four-character code as the files store it ('M' first).
constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// Codecs: 0 stores the bitmaps as they are.
constexpr std::uint32_t kCodecUncompressed = 0;
constexpr std::uint32_t kCodecMotionJpeg = MakeFourCC('M', 'J', 'P', 'G');

// Result codes, with the values of the video file library they replace.
constexpr std::int32_t kAviOk = 0;
constexpr std::int32_t kAviErrUnsupported = static_cast<std::int32_t>(0x80044065u);
constexpr std::int32_t kAviErrBadFormat = static_cast<std::int32_t>(0x80044066u);
constexpr std::int32_t kAviErrMemory = static_cast<std::int32_t>(0x80044067u);
constexpr std::int32_t kAviErrBadParam = static_cast<std::int32_t>(0x8004406Au);
constexpr std::int32_t kAviErrBadSize = static_cast<std::int32_t>(0x8004406Bu);
constexpr std::int32_t kAviErrFileRead = static_cast<std::int32_t>(0x8004406Du);
constexpr std::int32_t kAviErrFileWrite = static_cast<std::int32_t>(0x8004406Eu);
constexpr std::int32_t kAviErrFileOpen = static_cast<std::int32_t>(0x8004406Fu);
constexpr std::int32_t kAviErrNoCompressor = static_cast<std::int32_t>(0x80044071u);
constexpr std::int32_t kAviErrReadOnly = static_cast<std::int32_t>(0x80044072u);
// A frame would take the file past its size limit.
constexpr std::int32_t kAviErrSizeLimit = kAviErrBadSize;

// The largest file written unless SetSizeLimit says otherwise: 1 GiB, which every player reads
// from a plain AVI index.
constexpr std::uint64_t kDefaultSizeLimit = 1ull << 30;

// The frame format (the 40-byte bitmap header of the stream).
struct BitmapHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 24;
  std::uint32_t compression = 0;  // 0 = uncompressed RGB
  std::uint32_t size_image = 0;   // bytes of one uncompressed frame
};
// Bytes of one uncompressed 24-bit frame: rows padded to 4 bytes.
std::uint32_t BitmapImageSize(std::int32_t width, std::int32_t height);

// An installed compressor.
struct CompressorInfo {
  std::uint32_t fourcc;
  std::string description;
};
// The compressors this library offers (not counting "uncompressed").
std::vector<CompressorInfo> InstalledCompressors();

class AviWriter {
 public:
  AviWriter() = default;
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Creates (or replaces) the file and writes its headers. The header's width and height must be
  // positive; `codec` is kCodecUncompressed or an installed compressor; frames_per_second >= 1.
  std::int32_t Open(const std::string& path, const BitmapHeader& format, std::int32_t frames_per_second,
                    std::uint32_t codec);
  // Appends one key frame: size_image bytes of BGR pixels, bottom row first.
  std::int32_t WriteFrame(const std::uint8_t* pixels, std::size_t size);
  // Completes the index and the headers and closes the file. Safe to call twice.
  std::int32_t Close();

  bool IsOpen() const { return file_ != nullptr; }
  std::int32_t FrameCount() const { return static_cast<std::int32_t>(index_.size()); }
  std::uint64_t FileSize() const { return size_; }
  void SetSizeLimit(std::uint64_t bytes) { size_limit_ = bytes; }
  std::uint64_t GetSizeLimit() const { return size_limit_; }
  // The JPEG quality of Motion JPEG frames (1-100, default 90).
  void SetJpegQuality(int quality) { jpeg_quality_ = quality; }

 private:
  struct IndexEntry {
    std::uint32_t offset;  // from the 'movi' list type
    std::uint32_t size;
  };
  bool Put(const void* data, std::size_t size);
  bool PutU32(std::uint32_t value);
  bool PatchU32(std::uint64_t position, std::uint32_t value);
  bool EncodeJpeg(const std::uint8_t* pixels);

  std::FILE* file_ = nullptr;
  BitmapHeader format_;
  std::int32_t fps_ = 30;
  std::uint32_t codec_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t size_limit_ = kDefaultSizeLimit;
  std::uint64_t movi_list_type_position_ = 0;
  std::uint32_t largest_chunk_ = 0;
  std::vector<IndexEntry> index_;
  std::vector<std::uint8_t> jpeg_;
  int jpeg_quality_ = 90;
  bool failed_ = false;
};

}  // namespace kt::video
