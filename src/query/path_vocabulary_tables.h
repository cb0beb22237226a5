// SPDX-License-Identifier: MIT
// The fixed vocabulary of query paths: name tables, keywords, per-family
// macro tables and type names. All of it is constant data, initialised at
// compile time; QuickLookUpTable (quick_lookup_table.h) indexes it for lookup.
#ifndef CONCORD_QUERY_PATH_VOCABULARY_TABLES_H_
#define CONCORD_QUERY_PATH_VOCABULARY_TABLES_H_

#include <cstddef>
#include <cstdint>

namespace mxCOMNs {

// One row of a name table.
//  id    the block identifier that blocks carry and are compared and
//        classified by (e.g. 141 for "exif").
//  code  the block's code in its container: JPEG marker, TIFF tag,
//        image-resource number or a four-character box code read big-endian;
//        blocks without a code of their own use a private 0x0001xxxx code.
//  name  the word used in paths; u"" for the root row of the structure
//        table; null only in the terminating row.
//  child the name table in force for the next path component after this
//        block, or null when the current table stays in force.
// Every table ends with an all-zero row. Within one table names are unique,
// codes are unique, and identifiers of the rows with a child are unique.
struct NameTableRow {
  uint32_t id;
  uint32_t code;
  const char16_t* name;
  const NameTableRow* child;
};

// Row counts, the terminating row included.
inline constexpr size_t kStructureTableRows = 51;
inline constexpr size_t kBmpHeaderTableRows = 19;
inline constexpr size_t kCameraPropertyTableRows = 1;
inline constexpr size_t kJfifTableRows = 8;
inline constexpr size_t kIrbTableRows = 3;
inline constexpr size_t kFrameHeaderTableRows = 6;
inline constexpr size_t kMovieTableRows = 34;
inline constexpr size_t kMetaTableRows = 12;
inline constexpr size_t kOptionalDataTableRows = 2;
inline constexpr size_t kXmpTableRows = 1;
inline constexpr size_t kMultiPictureTableRows = 9;
inline constexpr size_t kContainerTableRows = 1;

// JPEG marker segments, the TIFF structure, blocks embedded in TIFF and
// top-level ISO base-media boxes. Every path starts here (family 9 starts in
// the container table).
extern const NameTableRow kStructureTable[kStructureTableRows];
// Fields of a BMP file and info header.
extern const NameTableRow kBmpHeaderTable[kBmpHeaderTableRows];
// Maker-specific camera-property blocks: only the terminating row.
extern const NameTableRow kCameraPropertyTable[kCameraPropertyTableRows];
// Fields of the APP0 (JFIF) segment.
extern const NameTableRow kJfifTable[kJfifTableRows];
// Contents of the APP13 image-resource segment.
extern const NameTableRow kIrbTable[kIrbTableRows];
// Fields of a JPEG frame header.
extern const NameTableRow kFrameHeaderTable[kFrameHeaderTableRows];
// Boxes of a movie and fields of its user-data boxes.
extern const NameTableRow kMovieTable[kMovieTableRows];
// Boxes of a QuickTime metadata box; 384 ("ilst") marks item-list blocks.
extern const NameTableRow kMetaTable[kMetaTableRows];
// The optional data of a TIFF file.
extern const NameTableRow kOptionalDataTable[kOptionalDataTableRows];
// Only the terminating row: while it is the current table, path components
// are XMP property steps.
extern const NameTableRow kXmpTable[kXmpTableRows];
// The multi-picture format.
extern const NameTableRow kMultiPictureTable[kMultiPictureTableRows];
// Maker-specific raw-and-movie container: only the terminating row.
extern const NameTableRow kContainerTable[kContainerTableRows];

// One entry of the table list: a name table and its row count, terminating
// row included.
struct TableListEntry {
  const NameTableRow* table;
  size_t rows;
};

// The twelve name tables in fixed order: structure, BMP header, camera
// property, JFIF, IRB, frame header, movie, meta, optional data, XMP,
// multi-picture, container.
inline constexpr size_t kTableListSize = 12;
extern const TableListEntry kTableList[kTableListSize];

// A word that may stand in angle brackets.
//  name  the keyword; null only in the terminating row.
//  table when non-null, the name table that becomes current at once.
//  id    when non-zero, the identifier of the block the keyword creates.
// The XMP keywords have both; "<bmpprop>" only switches the table; "<exif>"
// only names a block.
struct KeywordRow {
  const char16_t* name;
  const NameTableRow* table;
  uint32_t id;
};

inline constexpr size_t kKeywordTableRows = 26;  // with the terminating row
extern const KeywordRow kKeywordTable[kKeywordTableRows];

// One macro of a format family: "$(name)" in a path is replaced by
// expansion, which may hold further macros. Both are null in the
// terminating row.
struct MacroRow {
  const char16_t* name;
  const char16_t* expansion;
};

inline constexpr size_t kTiffMacroTableRows = 14;  // with the terminating row
inline constexpr size_t kJpegMacroTableRows = 16;
inline constexpr size_t kBmpMacroTableRows = 4;
extern const MacroRow kTiffMacroTable[kTiffMacroTableRows];
extern const MacroRow kJpegMacroTable[kJpegMacroTableRows];
extern const MacroRow kBmpMacroTable[kBmpMacroTableRows];

// Maps format codes to macro tables: a code selects the first row whose
// group equals (code & mask). The all-zero last row (no macro table) ends
// the search with nothing.
//  count the macro table's row count, terminating row included.
struct FormatDescriptorRow {
  uint32_t group;
  uint32_t mask;
  const MacroRow* macros;
  size_t count;
};

inline constexpr size_t kFormatDescriptorTableRows = 4;  // with the terminating row
extern const FormatDescriptorRow kFormatDescriptorTable[kFormatDescriptorTableRows];

// The text-to-number conversion that reads the value of a braced block; the
// enumerator's value is the type name's number (0 to 9).
enum class NumCastMember : uint8_t {
  kInt8 = 0,  // "char"
  kUInt8,     // "uchar"
  kInt16,     // "short"
  kUInt16,    // "ushort"
  kInt32,     // "int"
  kUInt32,    // "uint"
  kLong,      // "long": signed 32-bit
  kULong,     // "ulong": unsigned 32-bit
  kInt64,     // "longlong"
  kUInt64,    // "ulonglong"
};

// A type name that may stand before "=" in braces, and the conversion it
// selects. Row i has member i.
struct TypeNameRow {
  const char16_t* name;
  NumCastMember member;
};

inline constexpr size_t kTypeNameCount = 10;
extern const TypeNameRow kTypeNames[kTypeNameCount];

// A four-character box code read big-endian: BoxCode(u"moov") == 0x6D6F6F76.
constexpr uint32_t BoxCode(const char16_t (&text)[5]) {
  return (static_cast<uint32_t>(text[0] & 0xFF) << 24) |
         (static_cast<uint32_t>(text[1] & 0xFF) << 16) |
         (static_cast<uint32_t>(text[2] & 0xFF) << 8) | static_cast<uint32_t>(text[3] & 0xFF);
}

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_PATH_VOCABULARY_TABLES_H_
