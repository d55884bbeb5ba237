#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pivex::engine {
inline namespace formats {
inline namespace png {

// The longest chunk other than the picture data that a file may have, and
// the most bytes a compressed text or colour profile may inflate to: a
// screenshot's profile is some kilobytes, its texts fewer.
inline constexpr std::size_t kMostChunkBytes = std::size_t{4} << 20;

// The most bytes a plain picture's data may take to be inflated whole
// (PngWholeData): its filtered rows and its compressed stream together, those
// of a 2560 x 1440 RGB screenshot; a larger picture is inflated as the
// library reads it, in blocks, so that what its load holds beside its pixels
// stays bounded.
inline constexpr std::size_t kMostWholeDataBytes = std::size_t{16} << 20;

// A plain (not interlaced) picture's data to be taken whole: its compressed
// stream gathered from its chunks, inflated at once by libdeflate and checked
// there, its filtered rows kept for the reader to undo (PngUnfilter.h) once
// the library has read the rest of the file. The library is told of a
// picture of one pixel of the same colour type and depth, whose data the
// relay makes, so that it reads every chunk as for the file itself but none
// of its rows. Planned from the file's header and its chunks' lengths, read
// ahead; what the relay then meets that differs, or any fault of the picture
// data itself (a bad checksum, a stream that is broken, inflates to another
// size or has bytes after its end, an unknown filter type, the file ending
// within it), ends the relay with PngWholeDataRefused, for the reader to
// decode the file again in blocks, where the fault is found and told as it
// always is.
struct PngWholeData {
  std::array<std::uint8_t, 13> header{};  // the IHDR chunk's data
  std::size_t compressedBytes = 0;        // the IDAT chunks' data
  std::size_t filteredBytes = 0;          // the rows, each a filter byte and its samples
  std::size_t rowBytes = 0;               // the samples of a row
};

struct PngWholeDataRefused {};

// Stands between a PNG file and the PNG library, so that the picture data
// is held to the size its header declares. The file's chunks are handed on
// as they are, each checksum checked here, except the picture's data: its
// zlib stream (the IDAT chunks) is inflated here, once, and handed on as
// stored (uncompressed) blocks, which the library copies rather than
// inflates. What the library cannot tell, because it stops at the declared
// size, is told here: a stream that inflates past that size, that ends
// before it, that never ends, or that has bytes after its end. The library
// is then to take the checksums as they come (SPNG_CRC_USE): they are
// checked here, and the stored blocks' own zlib checksum is not computed.
//
// Failures, each a Failure thrown from Relay: "Image bitmap incorrecte" for
// a bad checksum, picture data as above or another chunk longer than
// kMostChunkBytes; "Ressources système
// insuffisantes" when zlib lacks memory. A file that ends early is handed on
// as far as it goes, for the library to report.
class PngDataRelay {
 public:
  // `read` gives up to `length` bytes of the file, fewer only at its end.
  using Read = std::function<std::size_t(std::uint8_t* to, std::size_t length)>;

  // `checkChecksums` false (the fuzz targets only) takes every chunk's
  // checksum and the picture data's zlib checksum as they come.
  // `whole`, when given (and outliving the relay), takes the picture data
  // whole.
  PngDataRelay(Read read, bool checkChecksums, const PngWholeData* whole = nullptr);
  PngDataRelay(const PngDataRelay&) = delete;
  PngDataRelay& operator=(const PngDataRelay&) = delete;
  ~PngDataRelay();

  // Up to `length` bytes of the file as the library is to see it; fewer
  // only at its end.
  std::size_t Relay(std::uint8_t* to, std::size_t length);

  // Reads the rest of the chunk the library stopped in (the end chunk's
  // checksum, which it leaves unread), checking it; a file that ends
  // first fails with "Erreur de lecture du flux".
  void ReadRestOfChunk();

  // Taken whole, once the library has read past the picture data: its rows,
  // filtered, rowBytes + 1 bytes each.
  std::uint8_t* WholeRows() { return filtered_.get(); }

 private:
  enum class Step : std::uint8_t { Signature, Header, Data, Checksum, PictureData };

  // Makes the next bytes to hand on; false at the file's end.
  bool Produce();
  void ProduceHeader();
  // The chunk whose 8-byte header was just read.
  void StartChunk(const std::uint8_t* header);
  void ProduceData();
  void ProduceChecksum();
  void ProducePictureData();
  // The picture data's chunks are over: its stream must have ended at the
  // declared size. Hands on the stream's last block.
  void EndPictureData();
  // Hands on `bytes` inflated bytes as a chunk holding one stored block.
  void HandOnBlock(const std::uint8_t* bytes, std::size_t count, bool last);
  // Reads up to `count` bytes, noting the file's end.
  std::size_t ReadFile(std::uint8_t* to, std::size_t count);
  // The picture data taken whole: its chunks read to the next chunk's
  // header, which is then started.
  void GatherPictureData();
  // Inflates the gathered stream into filtered_; false when it does not
  // make exactly the declared rows.
  bool InflateWhole();
  // Hands on the picture data of the one-pixel picture.
  void HandOnStandIn();

  Read read_;
  bool checkChecksums_;
  Step step_ = Step::Signature;
  bool fileEnded_ = false;
  std::vector<std::uint8_t> out_;  // bytes made and not yet handed on
  std::size_t outAt_ = 0;

  // The chunk being read.
  std::uint32_t chunkType_ = 0;
  std::uint32_t dataLeft_ = 0;
  std::uint32_t crc_ = 0;
  std::vector<std::uint8_t> header_;  // IHDR's data, gathered as it passes

  // The picture data.
  z_stream zlib_{};
  bool zlibReady_ = false;
  bool inPictureData_ = false;
  bool streamEnded_ = false;
  bool zlibHeaderSent_ = false;
  std::uint64_t declaredBytes_ = 0;
  std::uint64_t inflatedBytes_ = 0;
  std::vector<std::uint8_t> in_;
  std::vector<std::uint8_t> block_;

  // The picture data taken whole.
  const PngWholeData* whole_;
  bool pictureDataSeen_ = false;
  std::unique_ptr<std::uint8_t[]> compressed_;
  std::size_t gathered_ = 0;
  std::unique_ptr<std::uint8_t[]> filtered_;
};

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
