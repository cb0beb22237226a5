// SPDX-License-Identifier: MIT
// The TIFF and Exif tag numbers the store handles by rules of their own, by name, so that
// no bare number stands for a rule.
#ifndef CONCORD_HOST_TIFF_TAGS_H_
#define CONCORD_HOST_TIFF_TAGS_H_

#include <cstdint>

namespace concord::formats::tiff_tag {

// The first image directory: the image's own layout.
inline constexpr uint16_t kNewSubfileType = 0x00FE;
inline constexpr uint16_t kSubfileType = 0x00FF;
inline constexpr uint16_t kImageWidth = 0x0100;
inline constexpr uint16_t kImageLength = 0x0101;
inline constexpr uint16_t kBitsPerSample = 0x0102;
inline constexpr uint16_t kCompression = 0x0103;
inline constexpr uint16_t kPhotometricInterpretation = 0x0106;
inline constexpr uint16_t kStripOffsets = 0x0111;
inline constexpr uint16_t kOrientation = 0x0112;
inline constexpr uint16_t kSamplesPerPixel = 0x0115;
inline constexpr uint16_t kRowsPerStrip = 0x0116;
inline constexpr uint16_t kStripByteCounts = 0x0117;
inline constexpr uint16_t kPlanarConfiguration = 0x011C;
inline constexpr uint16_t kColorMap = 0x0140;
inline constexpr uint16_t kTileWidth = 0x0142;
inline constexpr uint16_t kTileLength = 0x0143;
inline constexpr uint16_t kTileOffsets = 0x0144;
inline constexpr uint16_t kTileByteCounts = 0x0145;
inline constexpr uint16_t kSubIfds = 0x014A;
inline constexpr uint16_t kExtraSamples = 0x0152;
inline constexpr uint16_t kSampleFormat = 0x0153;
inline constexpr uint16_t kJpegInterchangeFormat = 0x0201;
inline constexpr uint16_t kJpegInterchangeFormatLength = 0x0202;

// The tag holding the sizes of what an offsets tag points at: strips,
// tiles or the thumbnail's JPEG.
constexpr uint16_t CountsTagOf(uint16_t offsets_tag) {
  switch (offsets_tag) {
    case kStripOffsets:
      return kStripByteCounts;
    case kTileOffsets:
      return kTileByteCounts;
    default:
      return kJpegInterchangeFormatLength;
  }
}

// Tags that hold another metadata form or lead to another directory.
inline constexpr uint16_t kXmpPacket = 0x02BC;
inline constexpr uint16_t kIptcNaa = 0x83BB;
inline constexpr uint16_t kImageResources = 0x8649;
inline constexpr uint16_t kExifIfd = 0x8769;
inline constexpr uint16_t kGpsIfd = 0x8825;
inline constexpr uint16_t kInteroperabilityIfd = 0xA005;

// The Exif sub-directory (the copyright, which the policy keeps there, lies
// in the first image directory too, where cameras write it).
inline constexpr uint16_t kCopyright = 0x8298;
inline constexpr uint16_t kMakerNote = 0x927C;
// The fractions of a second of the three dates (modified, taken,
// digitised).
inline constexpr uint16_t kSubSecTime = 0x9290;
inline constexpr uint16_t kSubSecTimeOriginal = 0x9291;
inline constexpr uint16_t kSubSecTimeDigitized = 0x9292;

}  // namespace concord::formats::tiff_tag

#endif  // CONCORD_HOST_TIFF_TAGS_H_
