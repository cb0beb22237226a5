// SPDX-License-Identifier: MIT
#include "host/formats/jpeg_trailers.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace concord::formats {
namespace {

constexpr size_t kAfcpRecord = 12;  // the header, each entry and the closing record
constexpr size_t kFotoStationFooter = 10;
constexpr uint32_t kFotoStationSignature = 0xA1B2C3D4;
constexpr size_t kPhotoMechanicFooter = 12;
constexpr char kPhotoMechanicSignature[] = "cbipcbbl";
// Other trailers are told by their last 64 bytes at most.
constexpr size_t kFooterWindow = 64;
// A length with its top bit set is no length a writer meant.
constexpr uint32_t kMaxLength = 0x7FFFFFFF;

uint32_t U32(std::span<const uint8_t> bytes, size_t at, bool big) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[at + (big ? i : 3 - i)];
  return value;
}

uint16_t U16(std::span<const uint8_t> bytes, size_t at, bool big) {
  return big ? static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1])
             : static_cast<uint16_t>((bytes[at + 1] << 8) | bytes[at]);
}

std::vector<uint8_t> PutU32(uint32_t value, bool big) {
  std::vector<uint8_t> bytes(4);
  for (size_t i = 0; i < 4; ++i) bytes[big ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

bool EndsWith(std::span<const uint8_t> bytes, const void* tail, size_t size) {
  return bytes.size() >= size && std::memcmp(bytes.data() + bytes.size() - size, tail, size) == 0;
}

// The kinds of trailer another reader knows by their last bytes that are
// not walked here.
std::string OtherTrailer(std::span<const uint8_t> window) {
  static const char kCanon[] = "CANON OPTIONAL DATA";  // and its NUL, at the window's start
  if (window.size() == kFooterWindow && std::memcmp(window.data(), kCanon, sizeof kCanon) == 0)
    return "CanonVRD";
  if (EndsWith(window, "\0\0QDIOBS", 8) || EndsWith(window, "\0\0SEFT", 6)) return "Samsung";
  if (EndsWith(window, "\0\0\0\0\0\0/NIKON APP", 16)) return "NikonApp";
  if (EndsWith(window, "8db42d694ccc418790edff439fe026bf", 32)) return "Insta360";
  // MIE's closing: "~\0\x04\0zmie~\0\0", a byte 6 or 10, a length field
  // of 4 or 8 bytes, a format byte and the field's size.
  for (const size_t length : {size_t{4}, size_t{8}}) {
    const size_t tail = 14 + length;
    if (window.size() < tail) continue;
    const uint8_t* at = window.data() + window.size() - tail;
    if (std::memcmp(at, "~\0\x04\0zmie~\0\0", 11) == 0 && at[11] == length + 2 &&
        (at[12 + length] == 0x10 || at[12 + length] == 0x18) && at[13 + length] == length)
      return "MIE";
  }
  return {};
}

class TrailerWalk {
 public:
  TrailerWalk(const disk::ByteSource& source, uint64_t head_end, int64_t shift,
              JpegTrailerOffsets* out, std::string* reason)
      : file_(source), head_end_(head_end), shift_(shift), out_(out), error_(reason) {}

  // Reads the trailer that ends at end; its start, in *start, when it is one
  // of those walked. False only when the file cannot be read.
  bool Next(uint64_t end, bool* found, uint64_t* start);

 private:
  bool Read(uint64_t offset, size_t size, std::vector<uint8_t>* bytes) {
    bytes->resize(size);
    return file_.ReadAt(offset, *bytes, error_);
  }
  bool Afcp(uint64_t end, std::span<const uint8_t> closing, bool* found, uint64_t* start);
  bool FotoStation(uint64_t end, bool* found, uint64_t* start);
  void Problem(std::string problem) {
    if (shift_ != 0) out_->problems.push_back(std::move(problem));
  }

  const disk::ByteSource& file_;
  uint64_t head_end_;
  int64_t shift_;
  JpegTrailerOffsets* out_;
  std::string* error_;
};

bool TrailerWalk::Next(uint64_t end, bool* found, uint64_t* start) {
  *found = false;
  const size_t window_size =
      static_cast<size_t>(std::min<uint64_t>(end - head_end_, kFooterWindow));
  std::vector<uint8_t> window;
  if (!Read(end - window_size, window_size, &window)) return false;
  const std::span<const uint8_t> tail(window);
  if (window_size >= kAfcpRecord) {
    const std::span<const uint8_t> closing = tail.last(kAfcpRecord);
    if (std::memcmp(closing.data(), "AXS", 3) == 0 && (closing[3] == '!' || closing[3] == '*'))
      return Afcp(end, closing, found, start);
  }
  if (window_size >= kFotoStationFooter &&
      U32(tail, window_size - 4, true) == kFotoStationSignature)
    return FotoStation(end, found, start);
  if (window_size >= kPhotoMechanicFooter && EndsWith(tail, kPhotoMechanicSignature, 8)) {
    const uint64_t size = U32(tail, window_size - kPhotoMechanicFooter, true);
    if (size <= kMaxLength && size + kPhotoMechanicFooter <= end - head_end_) {
      *found = true;
      *start = end - kPhotoMechanicFooter - size;
      out_->trailers.push_back({JpegTrailerKind::kPhotoMechanic, *start, end - *start});
    } else {
      out_->unwalked = "PhotoMechanic";
    }
    return true;
  }
  const std::string other = OtherTrailer(tail);
  if (other == "Samsung" && EndsWith(tail, "QDIOBS", 6)) {
    // Its audio block holds offsets counted from the start of the file.
    Problem("a Samsung trailer holds offsets of the file that are not adjusted");
  }
  out_->unwalked = other;
  return true;
}

bool TrailerWalk::Afcp(uint64_t end, std::span<const uint8_t> closing, bool* found,
                       uint64_t* start) {
  const bool big = closing[3] == '!';
  const uint64_t header_at = U32(closing, 4, big);
  const uint64_t closing_at = end - kAfcpRecord;
  // The header must lie after the head and leave room for itself before
  // the closing record; else its offsets are already wrong, and another
  // reader looks for the header and corrects them as it reads: this file is
  // left to it, as it is.
  std::vector<uint8_t> header;
  if (header_at < head_end_ || header_at > closing_at || closing_at - header_at < kAfcpRecord) {
    Problem("the AFCP trailer does not point at its own header");
    out_->unwalked = "AFCP";
    return true;
  }
  if (!Read(header_at, kAfcpRecord, &header)) return false;
  if (std::memcmp(header.data(), closing.data(), 4) != 0) {
    Problem("the AFCP trailer does not point at its own header");
    out_->unwalked = "AFCP";
    return true;
  }
  *found = true;
  *start = header_at;
  out_->trailers.push_back({JpegTrailerKind::kAfcp, header_at, end - header_at});
  const size_t count = U16(header, 6, big);
  const uint64_t directory_at = header_at + kAfcpRecord;
  if (count * kAfcpRecord > closing_at - directory_at) {
    Problem("the AFCP directory runs past its trailer");
    return true;
  }
  if (shift_ == 0) return true;
  std::vector<uint8_t> directory;
  if (!Read(directory_at, count * kAfcpRecord, &directory)) return false;
  const auto moved = [&](uint64_t offset, uint32_t* out) {
    const int64_t value = static_cast<int64_t>(offset) + shift_;
    if (value < 0 || value > int64_t{std::numeric_limits<uint32_t>::max()}) return false;
    *out = static_cast<uint32_t>(value);
    return true;
  };
  std::vector<FilePatch> patches;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t size = U32(directory, i * kAfcpRecord + 4, big);
    const uint64_t offset = U32(directory, i * kAfcpRecord + 8, big);
    // The data lies after the head, within the file, as all that moves.
    uint32_t value = 0;
    if (size > kMaxLength || offset < head_end_ || offset > file_.Size() ||
        size > file_.Size() - offset || !moved(offset, &value)) {
      Problem("an AFCP entry points at " + std::to_string(offset) + " (" + std::to_string(size) +
              " bytes), not at data after the head");
      return true;
    }
    patches.push_back({directory_at + i * kAfcpRecord + 8, PutU32(value, big)});
  }
  uint32_t value = 0;
  if (!moved(header_at, &value)) {
    Problem("the AFCP trailer's offsets would not fit once moved");
    return true;
  }
  patches.push_back({closing_at + 4, PutU32(value, big)});
  out_->patches.insert(out_->patches.end(), patches.begin(), patches.end());
  return true;
}

bool TrailerWalk::FotoStation(uint64_t end, bool* found, uint64_t* start) {
  // Records one after the other, each ending with its tag, its size (the
  // footer counted) and the signature; the last record is read first.
  uint64_t at = end;
  std::vector<uint8_t> footer;
  while (at - head_end_ >= kFotoStationFooter) {
    if (!Read(at - kFotoStationFooter, kFotoStationFooter, &footer)) return false;
    const uint64_t size = U32(footer, 2, true);
    if (U32(footer, 6, true) != kFotoStationSignature || size < kFotoStationFooter ||
        size > at - head_end_)
      break;
    at -= size;
  }
  if (at == end) {
    out_->unwalked = "FotoStation";
    return true;
  }
  *found = true;
  *start = at;
  out_->trailers.push_back({JpegTrailerKind::kFotoStation, at, end - at});
  return true;
}

}  // namespace

bool FindJpegTrailerOffsets(const disk::ByteSource& source, const JpegHead& head, int64_t shift,
                            JpegTrailerOffsets* out, std::string* reason) {
  *out = {};
  const uint64_t head_end = head.layout.scan_offset;
  const uint64_t size = source.Size();
  if (size < head_end) {
    *reason = "the file is shorter than its head";
    return false;
  }
  TrailerWalk walk(source, head_end, shift, out, reason);
  uint64_t end = size;
  for (;;) {
    bool found = false;
    uint64_t start = 0;
    if (end - head_end == 0) break;
    if (!walk.Next(end, &found, &start)) return false;
    if (!found || start >= end) break;
    end = start;
  }
  std::reverse(out->trailers.begin(), out->trailers.end());
  std::sort(out->patches.begin(), out->patches.end(),
            [](const FilePatch& a, const FilePatch& b) { return a.offset < b.offset; });
  return true;
}

}  // namespace concord::formats
