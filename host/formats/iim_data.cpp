// SPDX-License-Identifier: MIT
#include "host/formats/iim_data.h"

#include <algorithm>

#include "host/formats/byte_reader.h"
#include "host/formats/utf16.h"

namespace concord::formats {
namespace {

// Turns an IIM block into a list of datasets and back, with helpers for the text, dates and times
// they hold. Parse fills datasets_, Encode writes it out in record order, and the methods between
// address datasets by record and number. The character set has no field of its own: it is looked
// up in datasets_ at each call, so text is read and written by what 1:90 says at that moment. Text
// is therefore encoded first and its bytes passed to Replace afterwards, since EncodeText may
// change the set and the stored text with it.
constexpr uint8_t kTagMarker = 0x1C;
constexpr uint8_t kEnvelopeRecord = 1;
constexpr uint8_t kApplicationRecord = 2;
constexpr uint8_t kCodedCharacterSet = 90;
constexpr uint8_t kRecordVersion = 0;
const std::vector<uint8_t> kUtf8Escape = {0x1B, 0x25, 0x47};  // ESC % G
const std::vector<uint8_t> kVersionFour = {0x00, 0x04};

// DatasetLimit searches the table from the front, so the order of its entries carries no meaning.
struct Limit {
  uint8_t number;
  uint16_t bytes;
};
// The maximum sizes IIM gives the text datasets of record 2.
constexpr Limit kLimits[] = {
    {3, 67},    {4, 68},    {5, 64},     {7, 64},   {8, 2},    {10, 1},    {12, 236}, {15, 3},
    {20, 32},   {22, 32},   {25, 64},    {26, 3},   {27, 64},  {30, 8},    {35, 11},  {37, 8},
    {38, 11},   {40, 256},  {42, 2},     {45, 10},  {47, 8},   {50, 8},    {55, 8},   {60, 11},
    {62, 8},    {63, 11},   {65, 32},    {70, 10},  {75, 1},   {80, 32},   {85, 32},  {90, 32},
    {92, 32},   {95, 32},   {100, 3},    {101, 64}, {103, 32}, {105, 256}, {110, 32}, {115, 32},
    {116, 128}, {118, 128}, {120, 2000}, {122, 32}, {130, 2},  {131, 1},   {135, 3},  {184, 64},
    {185, 256}, {187, 128},
};

// True for an empty span too. Parse hands it the whole rest of the block, because one zero byte
// alone does not prove padding.
bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// The view borrows the bytes and must not outlive them.
std::string_view AsChars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The text as ASCII when every code unit is below 0x80.
bool AsciiOf(std::u16string_view text, std::string* out) {
  // Built aside so that a failed try leaves *out as it was; EncodeText goes on to other
  // conversions with the same string.
  std::string result;
  for (char16_t c : text) {
    if (c >= 0x80) return false;
    result.push_back(static_cast<char>(c));
  }
  *out = std::move(result);
  return true;
}

// An empty text is refused, so a missing field never passes as a number.
bool Digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits and a short field: neither is checked here. The callers test with Digits first
// and pass two characters at a time.
int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Month and day have upper bounds alone and are not checked against each other: "20100000" passes,
// "20101301" does not.
bool ValidDate(std::string_view d) {
  return d.size() == 8 && Digits(d) && Number(d.substr(4, 2)) <= 12 && Number(d.substr(6, 2)) <= 31;
}

// "HHMMSS" with an optional "+HHMM" or "-HHMM".
bool ValidTime(std::string_view t) {
  // Six characters are the bare time, eleven add a sign and four digits of zone; the fixed lengths
  // keep each substr and index below in range.
  if (t.size() != 6 && t.size() != 11) return false;
  // Digits stands first so that Number sees nothing but digits. Second 60 is let through for leap
  // seconds.
  if (!Digits(t.substr(0, 6)) || Number(t.substr(0, 2)) > 23 || Number(t.substr(2, 2)) > 59 ||
      Number(t.substr(4, 2)) > 60)
    return false;
  if (t.size() == 6) return true;
  return (t[6] == '+' || t[6] == '-') && Digits(t.substr(7, 4)) && Number(t.substr(7, 2)) <= 23 &&
         Number(t.substr(9, 2)) <= 59;
}

}  // namespace

// A number not listed counts as text, and EncodeText re-encodes text when it switches the block to
// UTF-8. A dataset with binary content has to be listed here or that switch may alter its bytes.
IimKind DatasetKind(uint8_t number) {
  switch (number) {
    case 0:
    case 200:
    case 201:
      return IimKind::kUInt16;
    case 125:
    case 202:
      return IimKind::kBinary;
    case 30:
    case 37:
    case 47:
    case 55:
    case 62:
      return IimKind::kDate;
    case 35:
    case 38:
    case 60:
    case 63:
      return IimKind::kTime;
    default:
      return IimKind::kText;
  }
}

// Neither EncodeText nor Replace applies the limit; the caller compares the encoded size. Bytes
// count, not characters: 33 letters "é" take 66 bytes in UTF-8 and exceed the 64 of dataset 5.
size_t DatasetLimit(uint8_t number) {
  for (const Limit& limit : kLimits) {
    if (limit.number == number) return limit.bytes;
  }
  return 0;
}

// Replace accepts several values for whatever number it is given, so this rule is the caller's to
// apply.
bool DatasetRepeats(uint8_t number) {
  switch (number) {
    case 4:
    case 12:
    case 20:
    case 25:
    case 26:
    case 27:
    case 45:
    case 47:
    case 50:
    case 80:
    case 85:
    case 118:
    case 122:
      return true;
    default:
      return false;
  }
}

// The list is built aside and moved into *out at the end, so a corrupt block leaves *out
// unchanged. Empty input gives an empty list and succeeds.
bool IimData::Parse(std::span<const uint8_t> bytes, IimData* out, std::string* reason) {
  std::vector<IimDataset> datasets;
  ByteReader reader(bytes);
  while (!reader.AtEnd()) {
    const size_t start = reader.Position();
    uint8_t marker = 0;
    reader.ReadU8(&marker);
    if (marker != kTagMarker) {
      // Zeros are padding just when they reach the end: 00 00 00 ends the block, 00 00 1C is an
      // error at the first zero.
      if (AllZero(bytes.subspan(start))) break;
      *reason = "corrupt IIM data: no dataset marker at offset " + std::to_string(start);
      return false;
    }
    IimDataset dataset;
    uint16_t length16 = 0;
    if (!reader.ReadU8(&dataset.record) || !reader.ReadU8(&dataset.number) ||
        !reader.ReadU16BE(&length16)) {
      *reason = "corrupt IIM data: the dataset header at offset " + std::to_string(start) +
                " runs past the end";
      return false;
    }
    size_t length = length16;
    // The top bit marks the long form. For example 80 04 00 01 00 00 has a count of 4, and the
    // four bytes after it make 65536.
    if (length16 & 0x8000) {
      // Extended dataset: the low bits count the bytes of the real length.
      const size_t count = length16 & 0x7FFF;
      // Four bytes at most keep the value built below within 32 bits.
      if (count == 0 || count > 4) {
        *reason = "corrupt IIM data: dataset " + std::to_string(dataset.record) + ":" +
                  std::to_string(dataset.number) + " has an extended length of " +
                  std::to_string(count) + " bytes";
        return false;
      }
      length = 0;
      for (size_t i = 0; i < count; ++i) {
        uint8_t byte = 0;
        if (!reader.ReadU8(&byte)) {
          *reason = "corrupt IIM data: the dataset header at offset " + std::to_string(start) +
                    " runs past the end";
          return false;
        }
        length = (length << 8) | byte;
      }
    }
    std::span<const uint8_t> data;
    // Take compares the length with what remains before anything is copied, so a huge declared
    // length allocates nothing. A failed Take does not advance, which keeps Remaining right for
    // the message.
    if (!reader.Take(length, &data)) {
      *reason = "corrupt IIM data: dataset " + std::to_string(dataset.record) + ":" +
                std::to_string(dataset.number) + " declares " + std::to_string(length) +
                " bytes but only " + std::to_string(reader.Remaining()) + " remain";
      return false;
    }
    dataset.data.assign(data.begin(), data.end());
    datasets.push_back(std::move(dataset));
  }
  out->datasets_ = std::move(datasets);
  return true;
}

std::vector<uint8_t> IimData::Encode() const {
  // Pointers are sorted rather than datasets: no data is copied and datasets_ keeps its own order.
  // The sort must be stable because repeated datasets, such as keywords, carry meaning in their
  // order.
  std::vector<const IimDataset*> order;
  order.reserve(datasets_.size());
  for (const IimDataset& dataset : datasets_) order.push_back(&dataset);
  std::stable_sort(order.begin(), order.end(),
                   [](const IimDataset* a, const IimDataset* b) { return a->record < b->record; });
  std::vector<uint8_t> out;
  for (const IimDataset* dataset : order) {
    out.push_back(kTagMarker);
    out.push_back(dataset->record);
    out.push_back(dataset->number);
    const size_t size = dataset->data.size();
    // The top bit of the length is taken as the long form's mark, so two bytes reach 0x7FFF: 300
    // is written as 01 2C, 32768 as 80 04 00 00 80 00.
    if (size <= 0x7FFF) {
      out.push_back(static_cast<uint8_t>(size >> 8));
      out.push_back(static_cast<uint8_t>(size & 0xFF));
    } else {
      out.push_back(0x80);
      out.push_back(0x04);
      for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(size >> shift));
    }
    out.insert(out.end(), dataset->data.begin(), dataset->data.end());
  }
  return out;
}

// The pointers lead into datasets_ and dangle once Replace, Clear or a new Parse changes the list.
std::vector<const IimDataset*> IimData::Find(uint8_t record, uint8_t number) const {
  std::vector<const IimDataset*> found;
  for (const IimDataset& dataset : datasets_) {
    if (dataset.record == record && dataset.number == number) found.push_back(&dataset);
  }
  return found;
}

// Rebuilds the list in one pass: matching datasets give up their data to old, the others move to
// kept, and the new values go in at one place.
bool IimData::Replace(uint8_t record, uint8_t number,
                      const std::vector<std::vector<uint8_t>>& values) {
  size_t at = datasets_.size();
  bool seen = false;
  std::vector<IimDataset> kept;
  kept.reserve(datasets_.size() + values.size());
  std::vector<std::vector<uint8_t>> old;
  for (IimDataset& dataset : datasets_) {
    if (dataset.record == record && dataset.number == number) {
      // The position counts in kept, not in datasets_. With 5, 25, 80, 25 in record 2, replacing
      // 25 leaves 5, 80 and puts the values at index 1, between them.
      if (!seen) at = kept.size();
      seen = true;
      old.push_back(std::move(dataset.data));
      continue;
    }
    kept.push_back(std::move(dataset));
  }
  if (!seen) {
    at = kept.size();
    // With none to replace, the values go before the first dataset that sorts higher: 2:40 goes
    // between 2:25 and 2:80. If none is higher they go at the end.
    for (size_t i = 0; i < kept.size(); ++i) {
      if (kept[i].record > record || (kept[i].record == record && kept[i].number > number)) {
        at = i;
        break;
      }
    }
  }
  std::vector<IimDataset> added;
  for (const std::vector<uint8_t>& value : values) added.push_back({record, number, value});
  kept.insert(kept.begin() + static_cast<ptrdiff_t>(at), added.begin(), added.end());
  datasets_ = std::move(kept);
  // Order and repeats count as differences; replacing nothing by nothing is no change.
  return old != values;
}

IimCharset IimData::Charset() const {
  // If 1:90 occurs more than once, the first decides.
  const std::vector<const IimDataset*> found = Find(kEnvelopeRecord, kCodedCharacterSet);
  if (found.empty()) return IimCharset::kUndeclared;
  const std::vector<uint8_t>& value = found.front()->data;
  if (value == kUtf8Escape) return IimCharset::kUtf8;
  if (value.size() == 3 && value[0] == 0x1B && (value[1] == 0x2E || value[1] == 0x2D) &&
      value[2] == 0x41)
    return IimCharset::kLatin1;
  return IimCharset::kOther;
}

std::u16string IimData::DecodeText(std::span<const uint8_t> bytes) const {
  const std::string_view chars = AsChars(bytes);
  std::u16string text;
  // Bytes that are not valid UTF-8 fall through to Latin-1, which has a character for each byte
  // value. A declared Latin-1 skips the UTF-8 try, as C3 A9 would otherwise become "é" instead of
  // two characters.
  if (Charset() != IimCharset::kLatin1 && Utf8ToUtf16(chars, &text)) return text;
  return Latin1ToUtf16(chars);
}

bool IimData::EncodeText(std::u16string_view text, std::vector<uint8_t>* out, bool* switched) {
  *switched = false;
  std::string bytes;
  const IimCharset charset = Charset();
  // ASCII is tried first because its bytes are the same in UTF-8 and Latin-1: such text never
  // causes a switch, and it is accepted even under kOther.
  if (AsciiOf(text, &bytes) || (charset == IimCharset::kUtf8 && Utf16ToUtf8(text, &bytes)) ||
      (charset == IimCharset::kLatin1 && Utf16ToLatin1(text, &bytes))) {
    out->assign(bytes.begin(), bytes.end());
    return true;
  }
  // UTF-8 gets here when its own conversion has failed, so switching to it could not help.
  if (charset == IimCharset::kOther || charset == IimCharset::kUtf8) return false;
  // Converted before the block is touched, so unencodable text leaves the datasets as they were.
  if (!Utf16ToUtf8(text, &bytes)) return false;
  // Switch the block to UTF-8: every text dataset of record 2 is read in the
  // old set and written again in the new one. The other records hold binary
  // values (object data, profiles) that keep their bytes.
  for (IimDataset& dataset : datasets_) {
    if (dataset.record != kApplicationRecord || DatasetKind(dataset.number) != IimKind::kText)
      continue;
    std::string utf8;
    // DecodeText consults 1:90 on each call, so this loop has to finish before the new 1:90 is
    // written below; after that, old Latin-1 bytes could be taken for UTF-8.
    if (!Utf16ToUtf8(DecodeText(dataset.data), &utf8)) return false;
    dataset.data.assign(utf8.begin(), utf8.end());
  }
  // IIM wants the envelope record's version wherever that record exists.
  const bool envelope = std::any_of(datasets_.begin(), datasets_.end(), [](const IimDataset& d) {
    return d.record == kEnvelopeRecord;
  });
  if (!envelope) Replace(kEnvelopeRecord, kRecordVersion, {kVersionFour});
  Replace(kEnvelopeRecord, kCodedCharacterSet, {kUtf8Escape});
  out->assign(bytes.begin(), bytes.end());
  *switched = true;
  return true;
}

void IimData::AddRecordVersions() {
  for (const uint8_t record : {kEnvelopeRecord, kApplicationRecord}) {
    // A version already there is kept, whatever its value.
    if (Find(record, kRecordVersion).empty()) Replace(record, kRecordVersion, {kVersionFour});
  }
}

bool NormaliseIimDate(std::u16string_view text, std::string* out) {
  std::string ascii;
  if (!AsciiOf(text, &ascii)) return false;
  // Both separators must be the same: "2010-01-31" and "2010:01:31" become "20100131", while
  // "2010-01:31" stays as it is and fails ValidDate.
  if (ascii.size() == 10 && (ascii[4] == '-' || ascii[4] == ':') && ascii[7] == ascii[4])
    ascii = ascii.substr(0, 4) + ascii.substr(5, 2) + ascii.substr(8, 2);
  if (!ValidDate(ascii)) return false;
  *out = std::move(ascii);
  return true;
}

bool NormaliseIimTime(std::u16string_view text, std::string* out) {
  std::string ascii;
  if (!AsciiOf(text, &ascii)) return false;
  // "10:15:30+01:00" gives "101530" and then "+0100"; "Z" becomes "+0000", and a time without a
  // zone stays at six digits. A text without the colons goes to ValidTime unchanged.
  if (ascii.size() >= 8 && ascii[2] == ':' && ascii[5] == ':') {
    std::string t = ascii.substr(0, 2) + ascii.substr(3, 2) + ascii.substr(6, 2);
    const std::string zone = ascii.substr(8);
    if (zone == "Z") {
      t += "+0000";
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
      t += zone.substr(0, 3) + zone.substr(4, 2);
    } else if (!zone.empty()) {
      return false;
    }
    ascii = std::move(t);
  }
  if (!ValidTime(ascii)) return false;
  *out = std::move(ascii);
  return true;
}

}  // namespace concord::formats
