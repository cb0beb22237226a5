// SPDX-License-Identifier: MIT
#include "support/full_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "support/allocation_failure.h"
#include "support/host_variant.h"
#include "support/iim_digest_item.h"
#include "support/result_assert.h"

namespace concord_test {
namespace {

// Builds a filled in-memory file and turns values and the whole file into text that can be
// compared between runs. FullFile fills its MemoryStore from the AllPropertyQueries table through
// AssignValue, attaches the IIM block, stores the digest item and only then switches the store to
// the format under test. PausingStore stands between the library and that store, so injected
// allocation failures spare the store's own work. Snapshot goes back to the fill format, reads the
// items through Describe and restores the tested format.
std::string Quote(const char16_t* text) { return "\"" + Narrow(text) + "\""; }

template <class T>
std::string Number(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    char buffer[64];
    // 17 significant digits tell any two different doubles apart; std::to_string would print 1e-7
    // as 0.000000.
    std::snprintf(buffer, sizeof buffer, "%.17g", static_cast<double>(value));
    return buffer;
  } else {
    return std::to_string(value);
  }
}

// T is deduced from the getter's out parameter, so one template serves the scalar types. A failing
// getter becomes text and not an error, so that it shows up when two descriptions are compared.
template <class T>
std::string Scalar(CmxVariant_i* value, int32_t (CmxVariant_i::*get)(T*)) {
  T held{};
  const int32_t got = (value->*get)(&held);
  return CMX_SUCCEEDED(got) ? Number(held) : "unreadable";
}

template <class T>
std::string Array(CmxVariant_i* value, int32_t (CmxVariant_i::*get)(const T**, uint32_t*)) {
  const T* elements = nullptr;
  uint32_t count = 0;
  if (CMX_FAILED((value->*get)(&elements, &count))) return "unreadable";
  std::string out = "[";
  // The separator goes before each element but the first: 1 and 2 give "[1, 2]", and a count of
  // zero gives "[]".
  for (uint32_t i = 0; i < count; ++i) out += (i != 0 ? ", " : "") + Number(elements[i]);
  return out + "]";
}

// The items of a file: every query path of every property (once, though
// several properties share some), a copyright in a second language and the
// digest.
std::vector<const char16_t*> SnapshotPaths() {
  std::vector<const char16_t*> paths;
  for (const PropertyQuery& query : AllPropertyQueries()) {
    bool seen = false;
    // Compared by content, since equal literals need not share an address.
    for (const char16_t* path : paths) seen = seen || std::u16string_view(path) == query.path;
    // Indexed queries address items of a property already listed.
    if (!seen && query.stored != nullptr) {
      // Keeps the table's own pointer: stored_ is keyed by address, so Snapshot finds the filled
      // value only through this same pointer.
      paths.push_back(query.path);
    }
  }
  // These two have no row in the table. The constructor fills them separately, without an entry in
  // stored_.
  paths.push_back(u"/$(XMP)/<xmpalt>dc:rights['de-DE']");
  paths.push_back(u"/$(IIM-HASH)");
  return paths;
}

// The spellings must equal those in AllPropertyQueries character for character, or Snapshot prints
// the time itself and two runs differ.
bool StampedByTheClock(std::u16string_view path) {
  return path == u"/$(IFD)/{uint=0x0132}" || path == u"/$(EXIF)/{uint=0x9290}" ||
         path == u"/$(XMP)/xmp:ModifyDate";
}

// One kibibyte of IIM data: dataset 2:120 repeated.
std::vector<uint8_t> IimBytes() {
  std::vector<uint8_t> bytes;
  // A record is 5 header bytes, the last two being the length 0x0010, and 16 letters, so 21 in
  // all. 48 records make 1008 bytes; a 49th would reach 1029, so the loop stops.
  while (bytes.size() + 21 <= 1024) {
    const uint8_t record[] = {0x1c, 0x02, 0x78, 0x00, 0x10};
    bytes.insert(bytes.end(), std::begin(record), std::end(record));
    for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<uint8_t>('a' + i));
  }
  // Pads the last 16 bytes with zeros to reach 1024.
  bytes.resize(1024, 0);
  return bytes;
}

}  // namespace

std::string Narrow(const char16_t* text) {
  std::string out;
  // Null gives an empty text. Each code unit from 0x80 up becomes one '?', so a surrogate pair
  // gives two.
  for (; text != nullptr && *text != 0; ++text) {
    out += *text < 0x80 ? static_cast<char>(*text) : '?';
  }
  return out;
}

// --- PausingStore ------------------------------------------------------------------------------

int32_t PausingStore::QueryInterface(const CmxIID* iid, void** out) {
  // Lasts until the method returns, so nothing in this call is refused or added to the attempt
  // count.
  PauseAllocationFailures pause;
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  // Only the root identifier is answered, and the caller then owns one more reference. On refusal
  // the out pointer stays null.
  if (iid == nullptr || *iid != IID_CmxUnknown_i) return MX_E_NOINTERFACE;
  *out = static_cast<CmxMetadataStore_i*>(this);
  AddRef();
  return MX_S_OK;
}

// Reads in two steps: the inner store fills a host variant with failures paused, then the copy
// into the caller's variant runs with failures active.
int32_t PausingStore::GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) {
  if (out == nullptr) return MX_E_POINTER;
  HostVariant held;
  int32_t got;
  {
    // The inner scope ends the pause before CopyTo; a pause over the whole method would hide
    // failures in the library's variant.
    PauseAllocationFailures pause;
    got = inner_.GetValue(path, &held);
  }
  if (CMX_FAILED(got)) return got;
  // Reached only after a successful read, so a failed one leaves the caller's variant as it was.
  out->Clear();
  const int32_t copied = held.CopyTo(out);
  PauseAllocationFailures pause;  // the host's copy goes with failures paused too
  // The pause is declared after held and so ends before held is destroyed; the value has to be
  // released here to go while paused.
  held.Clear();
  // A failed copy wins; otherwise the inner store's own success code is passed on.
  return CMX_FAILED(copied) ? copied : got;
}

int32_t PausingStore::SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) {
  // The pause holds for the whole thread, so calls the inner store makes on the library's variant
  // are not failed either.
  PauseAllocationFailures pause;
  return inner_.SetValue(path, in);
}

int32_t PausingStore::RemoveValue(CmxPathBlockList_i* path) {
  PauseAllocationFailures pause;
  return inner_.RemoveValue(path);
}

int32_t PausingStore::Exists(CmxPathBlockList_i* path, bool* out) {
  PauseAllocationFailures pause;
  return inner_.Exists(path, out);
}

uint16_t PausingStore::GetFormatCode() {
  PauseAllocationFailures pause;
  return inner_.GetFormatCode();
}

int32_t PausingStore::PrepareRatingWrite() {
  PauseAllocationFailures pause;
  return inner_.PrepareRatingWrite();
}

// --- descriptions ------------------------------------------------------------------------------

std::string Describe(CmxVariant_i* value) {
  if (value == nullptr) return "no variant";
  uint16_t type = CMX_VT_EMPTY;
  if (CMX_FAILED(value->GetType(&type))) return "untyped";
  // Returned before the prefix is built, so an empty variant reads "empty" with no type code.
  if (type == CMX_VT_EMPTY) return "empty";
  char prefix[32];
  // The type code leads the text, so equal numbers held in different types still give different
  // descriptions.
  std::snprintf(prefix, sizeof prefix, "type 0x%x ", type);
  std::string out = prefix;
  switch (type) {
    case CMX_VT_TEXT: {
      const char16_t* text = nullptr;
      return out + (CMX_SUCCEEDED(value->GetText(&text)) ? Quote(text) : "unreadable");
    }
    case CMX_VT_TEXT | CMX_VT_ARRAY: {
      const char16_t* const* texts = nullptr;
      uint32_t count = 0;
      if (CMX_FAILED(value->GetTextArray(&texts, &count))) return out + "unreadable";
      out += "[";
      for (uint32_t i = 0; i < count; ++i) out += (i != 0 ? ", " : "") + Quote(texts[i]);
      return out + "]";
    }
    case CMX_VT_OBJECT:
      return out + "object";
    case CMX_VT_UINT8:
      return out + Scalar(value, &CmxVariant_i::GetUInt8);
    case CMX_VT_UNDEFINED:
      return out + Scalar(value, &CmxVariant_i::GetUndefined);
    case CMX_VT_UINT16:
      return out + Scalar(value, &CmxVariant_i::GetUInt16);
    case CMX_VT_UINT32:
      return out + Scalar(value, &CmxVariant_i::GetUInt32);
    case CMX_VT_INT16:
      return out + Scalar(value, &CmxVariant_i::GetInt16);
    case CMX_VT_INT32:
      return out + Scalar(value, &CmxVariant_i::GetInt32);
    case CMX_VT_INT8:
      return out + Scalar(value, &CmxVariant_i::GetInt8);
    case CMX_VT_RATIONAL:
      return out + Scalar(value, &CmxVariant_i::GetRational);
    case CMX_VT_SRATIONAL:
      return out + Scalar(value, &CmxVariant_i::GetSRational);
    case CMX_VT_UINT64:
      return out + Scalar(value, &CmxVariant_i::GetUInt64);
    case CMX_VT_INT64:
      return out + Scalar(value, &CmxVariant_i::GetInt64);
    case CMX_VT_FLOAT:
      return out + Scalar(value, &CmxVariant_i::GetFloat);
    case CMX_VT_DOUBLE:
      return out + Scalar(value, &CmxVariant_i::GetDouble);
    case CMX_VT_UINT8 | CMX_VT_ARRAY:
      return out + Array(value, &CmxVariant_i::GetUInt8Array);
    case CMX_VT_UNDEFINED | CMX_VT_ARRAY:
      return out + Array(value, &CmxVariant_i::GetUndefinedArray);
    case CMX_VT_UINT16 | CMX_VT_ARRAY:
      return out + Array(value, &CmxVariant_i::GetUInt16Array);
    case CMX_VT_UINT32 | CMX_VT_ARRAY:
      return out + Array(value, &CmxVariant_i::GetUInt32Array);
    case CMX_VT_RATIONAL | CMX_VT_ARRAY:
      return out + Array(value, &CmxVariant_i::GetRationalArray);
    // Types without a case above are told apart by type and element count only, not by their
    // contents. The count stays 0 if GetCount does not set it.
    default: {
      uint32_t count = 0;
      value->GetCount(&count);
      return out + "of " + std::to_string(count) + " elements";
    }
  }
}

// --- the file ----------------------------------------------------------------------------------

FullFile::FullFile(uint16_t format, FileDigest digest, const std::vector<const char16_t*>& omit)
    : block_(IimBytes()),
      store_((format & 0xff00) == 0x0500 ? kJpegFormat : format),
      fill_format_(store_.FormatCode()),
      format_(format),
      pausing_(store_) {
  // Covers the filling below, but not the construction of the members, IimBytes() included, which
  // has already run.
  PauseAllocationFailures pause;
  for (const PropertyQuery& query : AllPropertyQueries()) {
    // Rows without a stored value, such as dc:creator[2], serve only for writes.
    if (query.stored == nullptr) continue;
    bool omitted = false;
    // Compared by content, so a test may pass its own literals in omit.
    for (const char16_t* path : omit) omitted = omitted || std::u16string_view(path) == query.path;
    if (omitted) continue;
    HostVariant value;
    AssignValue(query, query.stored, &value);
    EXPECT_HR(MX_S_OK, store_.Put(query.path, value)) << Narrow(query.path);
    // Records the description of the value as put in, for Snapshot to tell an untouched date from
    // a stamped one.
    stored_[query.path] = Describe(&value);
  }
  // Languages besides the default one, which the conditions never touch.
  store_.PutText(u"/$(XMP)/<xmpalt>dc:rights['de-DE']", u"XMP Rechte");
  block_.SetChangeFlags(true, false, false);
  store_.SetIimBlock(&block_);
  if (digest == FileDigest::kMatches) {
    // Digest of the very bytes the block serialises, so the two agree; the other branch takes it
    // from three unrelated bytes.
    EXPECT_HR(MX_S_OK, StoreIimDigestOf(store_, block_.Serialisation()));
  } else {
    EXPECT_HR(MX_S_OK, StoreIimDigestOf(store_, {1, 2, 3}));
  }
  // Has to come last: the paths above are parsed with the fill format, which for a 0x05xx format
  // is JPEG.
  store_.SetFormatCode(format_);
}

FullFile::~FullFile() {
  PauseAllocationFailures pause;
  // Detaches the block while failures are paused, before the members are destroyed.
  store_.SetIimBlock(nullptr);
}

std::string FullFile::Snapshot(bool skip_clock) {
  PauseAllocationFailures pause;
  // Changed for the reads only. The tested format is put back at the end, so an early return in
  // between would leave the store in the wrong one.
  store_.SetFormatCode(fill_format_);
  std::string out;
  for (const char16_t* path : SnapshotPaths()) {
    out += Narrow(path) + ": ";
    HostVariant value;
    if (CMX_FAILED(store_.Get(path, value))) {
      out += "absent\n";
    } else if (skip_clock && StampedByTheClock(path)) {
      // For an item left out through omit, stored_ yields an empty text, which no description
      // equals, so a value that has appeared reads "stamped".
      out += Describe(&value) == stored_[path] ? "as stored\n" : "stamped\n";
    } else {
      out += Describe(&value) + "\n";
    }
  }
  // Presence has its own lines, so a form that appears or vanishes shows even when no listed item
  // differs.
  for (StoreForm form : {StoreForm::kIfd, StoreForm::kExif, StoreForm::kGps, StoreForm::kIptc,
                         StoreForm::kXmp, StoreForm::kImageResource}) {
    out += std::string(FormName(form)) + (store_.IsPresent(form) ? " present\n" : " absent\n");
  }
  store_.SetFormatCode(format_);
  return out;
}

std::string FullFile::LineOf(const std::string& snapshot, const char16_t* path) {
  // The ": " keeps a path from matching a longer one that begins with it, as dc:creator would
  // dc:creator[2].
  const std::string start = Narrow(path) + ": ";
  for (size_t at = 0; at < snapshot.size();) {
    const size_t end = snapshot.find('\n', at);
    const std::string line = snapshot.substr(at, end - at);
    if (line.compare(0, start.size(), start) == 0) return line;
    // Without this, npos + 1 would wrap to 0 and the search would start over for ever.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::string();
}

// --- the queries -------------------------------------------------------------------------------

const std::vector<PropertyQuery>& AllPropertyQueries() {
  using Q = PropertyQuery;
  // Built by the first call, which allocates; a first call inside a failing stretch would be
  // counted and could be refused. Texts mostly name their form, so a result shows where it came
  // from. The created rows agree on one instant when the Exif time is read as UTC: 01:15:30+02:00
  // on 1 February is 23:15:30 on 31 January.
  static const std::vector<PropertyQuery> queries = {
      {"copyright", u"/$(EXIF)/{uint=0x8298}", Q::kText, u"Exif (c)", u"new (c)"},
      {"copyright", u"/$(IPTC)/{int=116}", Q::kText, u"IPTC (c)", u"new (c)"},
      {"copyright", u"/$(XMP)/<xmpalt>dc:rights['x-default']", Q::kText, u"XMP (c)", u"new (c)"},
      {"description", u"/$(IFD)/{ushort=270}", Q::kText, u"Exif description", u"new"},
      {"description", u"/$(IPTC)/{int=120}", Q::kText, u"IPTC description", u"new"},
      {"description", u"/$(XMP)/<xmpalt>dc:description['x-default']", Q::kText, u"XMP description",
       u"new"},
      {"creator", u"/$(IFD)/{uint=0x013b}", Q::kText, u"Ann;Bo", u"Dee;Eve"},
      {"creator", u"/$(IPTC)/{int=80}", Q::kTexts, u"Ann|Bo", u"Dee|Eve"},
      {"creator", u"/$(XMP)/<xmpseq>dc:creator", Q::kTexts, u"Ann|Bo", u"Dee|Eve|Fay"},
      {"creator", u"/$(XMP)/<xmpseq>dc:creator[2]", Q::kText, nullptr, u"Cy"},
      {"keywords", u"/$(IPTC)/{int=25}", Q::kTexts, u"sea|sky", u"sun"},
      {"keywords", u"/$(XMP)/<xmpbag>dc:subject", Q::kTexts, u"sea|sky", u"sun|sand"},
      {"keywords", u"/$(XMP)/<xmpbag>dc:subject[1]", Q::kText, nullptr, u"salt"},
      {"created", u"/$(EXIF)/{uint=0x9003}", Q::kText, u"2010:01:31 23:15:30",
       u"2012:03:04 05:06:07"},
      {"created", u"/$(EXIF)/{uint=0x9291}", Q::kText, u"25", u"5"},
      {"created", u"/$(IPTC)/{int=55}", Q::kText, u"20100201", u"20120304"},
      {"created", u"/$(IPTC)/{int=60}", Q::kText, u"011530+0200", u"050607+0100"},
      {"created", u"/$(XMP)/photoshop:CreateDate", Q::kText, u"2010-02-01T01:15:30.250+02:00",
       u"2012-03-04T05:06:07+01:00"},
      {"digitized", u"/$(EXIF)/{uint=0x9004}", Q::kText, u"2009:12:24 18:00:00",
       u"2008:07:06 05:04:03"},
      {"digitized", u"/$(EXIF)/{uint=0x9292}", Q::kText, u"5", u"75"},
      {"digitized", u"/$(IPTC)/{int=62}", Q::kText, u"20091224", u"20080706"},
      {"digitized", u"/$(IPTC)/{int=63}", Q::kText, u"180000+0000", u"050403-0300"},
      {"digitized", u"/$(XMP)/photoshop:DateCreated", Q::kText, u"2009-12-24T18:00:00.5Z",
       u"2008-07-06T05:04:03-03:00"},
      {"modified", u"/$(IFD)/{uint=0x0132}", Q::kText, u"2011:06:01 12:00:00",
       u"2013:01:02 03:04:05"},
      {"modified", u"/$(EXIF)/{uint=0x9290}", Q::kText, u"75", u"25"},
      {"modified", u"/$(XMP)/xmp:ModifyDate", Q::kText, u"2011-06-01T12:00:00.75+01:00",
       u"2013-01-02T03:04:05Z"},
      {"city", u"/$(IPTC)/{int=90}", Q::kText, u"IPTC city", u"new city"},
      {"city", u"/$(XMP)/photoshop:City", Q::kText, u"XMP city", u"new city"},
      {"state", u"/$(IPTC)/{int=95}", Q::kText, u"IPTC state", u"new state"},
      {"state", u"/$(XMP)/photoshop:State", Q::kText, u"XMP state", u"new state"},
      {"country", u"/$(IPTC)/{int=101}", Q::kText, u"IPTC country", u"new country"},
      {"country", u"/$(XMP)/photoshop:Country", Q::kText, u"XMP country", u"new country"},
      {"sublocation", u"/$(IPTC)/{int=92}", Q::kText, u"IPTC sublocation", u"new place"},
      {"sublocation", u"/$(XMP)/Iptc4xmpCore:Location", Q::kText, u"XMP sublocation", u"new place"},
      {"rating", u"/$(XMP)/xmp:Rating", Q::kText, u"3", u"4"},
      // Left to the host: the table must refuse them however memory runs.
      {"orientation", u"/$(IFD)/{uint=0x0112}", Q::kUInt16, u"6", u"3"},
      // The GPS directory itself, which the file cannot hold as an item.
      {"location created", u"/$(GPS)/{uint=0x8825}", Q::kText, nullptr, u"new GPS"},
  };
  return queries;
}

int32_t AssignValue(const PropertyQuery& query, const char16_t* text, CmxVariant_i* value) {
  // Rows may have no stored text; the variant is then left untouched.
  if (text == nullptr) return MX_E_POINTER;
  switch (query.kind) {
    case PropertyQuery::kText:
      return value->SetText(text);
    case PropertyQuery::kTexts: {
      // Starts with one empty text, so "sun" gives one element, "sea|sky" two and an empty string
      // a single empty element.
      std::vector<std::u16string> texts(1);
      for (const char16_t* c = text; *c != 0; ++c) {
        if (*c == u'|') {
          texts.emplace_back();
        } else {
          texts.back() += *c;
        }
      }
      // Collected only after the splitting is done, because a growing vector may move its strings
      // and leave earlier pointers dangling.
      std::vector<const char16_t*> pointers;
      for (const std::u16string& t : texts) pointers.push_back(t.c_str());
      return value->SetTextArray(pointers.data(), static_cast<uint32_t>(pointers.size()));
    }
    case PropertyQuery::kUInt16: {
      // Expects decimal digits up to 65535: "12" goes 1, then 1 * 10 + 2 = 12. Other characters
      // are not rejected.
      uint16_t number = 0;
      for (const char16_t* c = text; *c != 0; ++c)
        number = static_cast<uint16_t>(number * 10 + (*c - u'0'));
      return value->SetUInt16(number);
    }
  }
  return MX_E_FAIL;
}

}  // namespace concord_test
