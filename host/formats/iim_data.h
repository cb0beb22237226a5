// SPDX-License-Identifier: MIT
// The IPTC-IIM block as its datasets, exactly as stored: each dataset keeps
// its bytes, so an unchanged block encodes to the bytes it was read from and
// a changed one to the bytes that will be written. Text, character sets,
// the length limits of record 2 and the IIM date and time forms are
// handled here.
#ifndef CONCORD_HOST_IIM_DATA_H_
#define CONCORD_HOST_IIM_DATA_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace concord::formats {

struct IimDataset {
  uint8_t record = 0;
  uint8_t number = 0;
  std::vector<uint8_t> data;
};

// What the coded character set (1:90) declares for the text of records 2
// and up.
enum class IimCharset {
  kUndeclared,  // no 1:90: UTF-8 when the bytes are valid UTF-8, else Latin-1
  kUtf8,        // ESC % G
  kLatin1,      // ESC . A or ESC - A (ISO 8859-1)
  kOther,       // any other set: read as undeclared, written only as ASCII
};

// How a dataset of record 2 holds its value.
enum class IimKind {
  kText,
  kDate,    // CCYYMMDD
  kTime,    // HHMMSS+HHMM
  kUInt16,  // two bytes, big-endian (record version, preview format)
  kBinary,  // opaque bytes
};

IimKind DatasetKind(uint8_t number);
// The longest value IIM allows for a text dataset of record 2, in bytes;
// 0 when there is no limit this store keeps.
size_t DatasetLimit(uint8_t number);
// Whether IIM lets the dataset of record 2 repeat.
bool DatasetRepeats(uint8_t number);

class IimData {
 public:
  // False, with a plain-words error, when a dataset does not start with the
  // tag marker 0x1C or runs past the end. Zero bytes after the last dataset
  // are padding (TIFF stores the block in four-byte units).
  static bool Parse(std::span<const uint8_t> bytes, IimData* out, std::string* reason);

  // The datasets in record order (the order within a record kept), with a
  // four-byte extended length above 32767 bytes.
  std::vector<uint8_t> Encode() const;

  bool Empty() const { return datasets_.empty(); }
  const std::vector<IimDataset>& Datasets() const { return datasets_; }
  void Clear() { datasets_.clear(); }

  // The data of every dataset of the number, in order.
  std::vector<const IimDataset*> Find(uint8_t record, uint8_t number) const;
  // Replaces every dataset of the number by the values given, placed where
  // the first of them was, else after the last dataset of a lower or equal
  // number. No values removes them. Returns whether anything changed.
  bool Replace(uint8_t record, uint8_t number, const std::vector<std::vector<uint8_t>>& values);

  IimCharset Charset() const;
  // Text of a dataset's bytes, decoded as the block's character set says.
  std::u16string DecodeText(std::span<const uint8_t> bytes) const;
  // Encodes text for storing. When the declared set cannot hold it, the
  // block is switched to UTF-8 first (1:90 "ESC % G" written, the text of
  // every other dataset of record 2 re-encoded, 1:00 added when record 1 is
  // new); that switch is reported through switched. False for a set this
  // store cannot write non-ASCII text in, or an unpaired surrogate.
  bool EncodeText(std::u16string_view text, std::vector<uint8_t>* out, bool* switched);

  // Adds the envelope and application record versions (1:00 and 2:00, both
  // 4 as two bytes) where missing. IIM wants both in every block; this
  // store gives them to the blocks it creates and leaves a block it found
  // as it was.
  void AddRecordVersions();

 private:
  std::vector<IimDataset> datasets_;
};

// The stored form of a date or time text: IIM forms are checked and kept,
// the ISO forms ("2010-01-31", "10:15:30+01:00", "10:15:30") converted.
// False for anything else.
bool NormaliseIimDate(std::u16string_view text, std::string* out);
bool NormaliseIimTime(std::u16string_view text, std::string* out);

}  // namespace concord::formats

#endif  // CONCORD_HOST_IIM_DATA_H_
