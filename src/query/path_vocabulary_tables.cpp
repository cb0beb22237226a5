// SPDX-License-Identifier: MIT
// The vocabulary data. Row order is part of the data: the table list, the
// descriptor rows and the macro rows are read in this order. The checks at the
// end of the file reject a malformed table at compile time.
#include "query/path_vocabulary_tables.h"

#include <string_view>

#include "concord/concord.h"

namespace mxCOMNs {

// Constant tables that tie the names of a query path to identifiers and codes. A name row may link
// a child table, and the links form cycles: app1 and image lead back to this table. Keyword rows
// give a word an identifier, a table or both, macro rows give a short name a path text, and
// descriptor rows pick the macro table for a format code. The same identifier or code can recur in
// different tables, so a code has meaning only together with its table. The static_asserts at the
// end check the shape of the rows and compare identifiers with the public header.
constexpr NameTableRow kStructureTable[kStructureTableRows] = {
    {120, 0x10200, u"", nullptr},
    {50, 0xFFD8, u"soi", nullptr},
    {51, 0xFFDB, u"dqt", nullptr},
    {52, 0xFFC4, u"dht", nullptr},
    {53, 0xFFDD, u"dri", nullptr},
    {54, 0xFFDA, u"sos", nullptr},
    {55, 0xFFD9, u"eoi", nullptr},
    {80, 0xFFE0, u"app0", kJfifTable},
    {81, 0xFFE1, u"app1", kStructureTable},
    {82, 0xFFE2, u"app2", nullptr},
    {83, 0xFFE3, u"app3", nullptr},
    {84, 0xFFE4, u"app4", nullptr},
    {85, 0xFFE5, u"app5", nullptr},
    {86, 0xFFE6, u"app6", nullptr},
    {87, 0xFFE7, u"app7", nullptr},
    {88, 0xFFE8, u"app8", nullptr},
    {89, 0xFFE9, u"app9", nullptr},
    {90, 0xFFEA, u"app10", nullptr},
    {91, 0xFFEB, u"app11", nullptr},
    {92, 0xFFEC, u"app12", nullptr},
    {93, 0xFFED, u"app13", kIrbTable},
    {94, 0xFFEE, u"app14", nullptr},
    {95, 0xFFEF, u"app15", nullptr},
    {100, 0xFFFE, u"com", nullptr},
    {121, 0x10201, u"tiff", nullptr},
    {140, 0x10206, u"ifd", nullptr},
    {141, 0x8769, u"exif", nullptr},
    {142, 0x8825, u"gps", nullptr},
    {143, 0x927C, u"makernote", nullptr},
    {144, 0xA005, u"interop", nullptr},
    {123, 0x10203, u"image", kStructureTable},
    {149, 0x8773, u"icc", nullptr},
    {150, 0x10204, u"mpf", kMultiPictureTable},
    {151, 0x10205, u"flashpix", nullptr},
    {146, 0x83BB, u"iptc", kStructureTable},
    {147, 0x8649, u"psir", kStructureTable},
    {145, 0x02BC, u"xmp", kXmpTable},
    {122, 0x10202, u"optionaldata", kOptionalDataTable},
    {170, 0x10170, u"bmpheader", kBmpHeaderTable},
    {300, 0x10500, u"sof", kFrameHeaderTable},
    {361, BoxCode(u"ftyp"), u"ftyp", nullptr},
    {350, BoxCode(u"moov"), u"moov", kMovieTable},
    {358, BoxCode(u"mdat"), u"mdat", nullptr},
    {359, BoxCode(u"skip"), u"skip", nullptr},
    {362, BoxCode(u"wide"), u"wide", nullptr},
    {363, BoxCode(u"meta"), u"meta", kMetaTable},
    {400, BoxCode(u"uuid"), u"uuid", nullptr},
    {500, 0x10601, u"vgaimage", nullptr},
    {501, 0x10602, u"fullhdimage", nullptr},
    {0, 0x10600, u"unknown", nullptr},
    {0, 0, nullptr, nullptr},
};

// Apart from height and width, the hex digits of a code read like the decimal identifier: 171 goes
// with 0x10171. The identifiers jump from 177 to 180, and the codes 0x10178 and 0x10179 in that
// gap belong to width and height.
constexpr NameTableRow kBmpHeaderTable[kBmpHeaderTableRows] = {
    {171, 0x10171, u"filetype", nullptr},
    {172, 0x10172, u"infosize", nullptr},
    {173, 0x10173, u"reserved1", nullptr},
    {174, 0x10174, u"reserved2", nullptr},
    {175, 0x10175, u"offbits", nullptr},
    {176, 0x10176, u"bmpcoreheader", nullptr},
    {177, 0x10177, u"size", nullptr},
    {180, 0x10180, u"planes", nullptr},
    {181, 0x10181, u"bitcount", nullptr},
    {182, 0x10182, u"bmpinfoheader", nullptr},
    {183, 0x10183, u"compression", nullptr},
    {184, 0x10184, u"sizeimage", nullptr},
    {185, 0x10185, u"xpixpermeter", nullptr},
    {186, 0x10186, u"ypixpermeter", nullptr},
    {187, 0x10187, u"clrused", nullptr},
    {188, 0x10188, u"clrimportant", nullptr},
    // Shared with the frame-header table; the codes do not follow the ids.
    {320, 0x10179, u"height", nullptr},
    {321, 0x10178, u"width", nullptr},
    {0, 0, nullptr, nullptr},
};

// Holds the terminator alone, so no name can be found in it. The checks accept this: their loops
// stop before the last row and do not run at all for a single one.
constexpr NameTableRow kCameraPropertyTable[kCameraPropertyTableRows] = {
    {0, 0, nullptr, nullptr},
};

// The image row has the same identifier, code and child as the one in kStructureTable, so a path
// can go on below the thumbnail with the full set of structure names.
constexpr NameTableRow kJfifTable[kJfifTableRows] = {
    {160, 0x10300, u"version", nullptr},
    {161, 0x10301, u"resolutionunit", nullptr},
    {162, 0x10302, u"x-resolution", nullptr},
    {163, 0x10303, u"y-resolution", nullptr},
    // The JFIF thumbnail holds a whole image.
    {123, 0x10203, u"image", kStructureTable},
    {164, 0x10304, u"thumbwidth", nullptr},
    {165, 0x10305, u"thumbheight", nullptr},
    {0, 0, nullptr, nullptr},
};

// Reached through app13. The iim row has identifier 200, while the keyword iim has 146, the
// identifier of iptc; the asserts at the end hold each to its own header constant.
constexpr NameTableRow kIrbTable[kIrbTableRows] = {
    {148, 0x10400, u"irb", nullptr},
    // Image resource 0x0404 holds the IPTC-IIM records.
    {200, 0x0404, u"iim", kStructureTable},
    {0, 0, nullptr, nullptr},
};

// Height and width repeat the identifiers and codes of kBmpHeaderTable, so a change to either row
// has to be made in both tables.
constexpr NameTableRow kFrameHeaderTable[kFrameHeaderTableRows] = {
    {301, 0x10501, u"bitpersample", nullptr}, {302, 0x10502, u"sampleperpixel", nullptr},
    {320, 0x10179, u"height", nullptr},       {321, 0x10178, u"width", nullptr},
    {303, 0x10503, u"subsampling", nullptr},  {0, 0, nullptr, nullptr},
};

// Two kinds of code are mixed here: four-character box codes and plain numbers from 0x10800 up for
// the named fields. The moov row has no child, unlike the one in kStructureTable that leads here,
// so a moov inside moov goes no further. XMP_ has the same identifier, 145, as xmp in
// kStructureTable, although name and code differ.
constexpr NameTableRow kMovieTable[kMovieTableRows] = {
    {350, BoxCode(u"moov"), u"moov", nullptr},
    {351, BoxCode(u"udta"), u"udta", nullptr},
    {356, BoxCode(u"mvhd"), u"mvhd", nullptr},
    {357, BoxCode(u"trak"), u"trak", nullptr},
    {360, BoxCode(u"free"), u"free", nullptr},
    {145, BoxCode(u"XMP_"), u"XMP_", kXmpTable},
    {361, BoxCode(u"ftyp"), u"ftyp", nullptr},
    {358, BoxCode(u"mdat"), u"mdat", nullptr},
    {359, BoxCode(u"skip"), u"skip", nullptr},
    {362, BoxCode(u"wide"), u"wide", nullptr},
    {363, BoxCode(u"meta"), u"meta", kMetaTable},
    {400, BoxCode(u"uuid"), u"uuid", nullptr},
    {402, BoxCode(u"manu"), u"manu", nullptr},
    {403, BoxCode(u"modl"), u"modl", nullptr},
    {404, BoxCode(u"cprt"), u"cprt", nullptr},
    {405, BoxCode(u"auth"), u"auth", nullptr},
    {406, BoxCode(u"urat"), u"urat", nullptr},
    {407, BoxCode(u"loci"), u"loci", nullptr},
    {401, 0x10800, u"UuidData", nullptr},
    {408, 0x10801, u"Flags", nullptr},
    {409, 0x10802, u"Language", nullptr},
    {410, 0x10803, u"Manufacture", nullptr},
    {411, 0x10804, u"ModelName", nullptr},
    {412, 0x10805, u"Copyright", nullptr},
    {413, 0x10806, u"Author", nullptr},
    {414, 0x10807, u"StarRating", nullptr},
    {415, 0x10808, u"Name", nullptr},
    {416, 0x10809, u"Role", nullptr},
    {417, 0x1080A, u"Longitude", nullptr},
    {418, 0x1080B, u"Latitude", nullptr},
    {419, 0x1080C, u"Altitude", nullptr},
    {420, 0x1080D, u"Astronomical_body", nullptr},
    {421, 0x1080E, u"Additional_notes", nullptr},
    {0, 0, nullptr, nullptr},
};

// The identifiers are not ascending (383, 386, 384), and no check asks for that; keep the rows
// where they are.
constexpr NameTableRow kMetaTable[kMetaTableRows] = {
    {380, BoxCode(u"hdlr"), u"hdlr", nullptr}, {381, BoxCode(u"mhdr"), u"mhdr", nullptr},
    {382, BoxCode(u"ctry"), u"ctry", nullptr}, {383, BoxCode(u"keys"), u"keys", nullptr},
    {386, BoxCode(u"mdta"), u"mdta", nullptr}, {384, BoxCode(u"ilst"), u"ilst", nullptr},
    {387, BoxCode(u"data"), u"data", nullptr}, {388, BoxCode(u"itif"), u"itif", nullptr},
    {389, BoxCode(u"name"), u"name", nullptr}, {385, BoxCode(u"lang"), u"lang", nullptr},
    {390, 0x10700, u"ItemStruct", nullptr},    {0, 0, nullptr, nullptr},
};

// One more route to identifier 145: the name and the code 0xF6 are particular to this table, the
// identifier and the child are those of xmp.
constexpr NameTableRow kOptionalDataTable[kOptionalDataTableRows] = {
    {145, 0xF6, u"optionalxmp", kXmpTable},
    {0, 0, nullptr, nullptr},
};

// Has no names of its own, but its address matters: the XMP rows of three tables link to it as
// their child, and the xmpalt to xmpprop keywords name it as their table.
constexpr NameTableRow kXmpTable[kXmpTableRows] = {
    {0, 0, nullptr, nullptr},
};

// The codes 0x10500 to 0x10503 also occur as sof and in the frame-header table with other
// meanings. That is allowed because codes need to be unique only within one table.
constexpr NameTableRow kMultiPictureTable[kMultiPictureTableRows] = {
    {140, 0x10206, u"ifd", nullptr},    {470, 0xB002, u"mpentry", nullptr},
    {471, 0x10500, u"type", nullptr},   {472, 0x10504, u"size", nullptr},
    {473, 0x10501, u"offset", nullptr}, {474, 0x10502, u"entry1", nullptr},
    {475, 0x10503, u"entry2", nullptr}, {476, 0x10505, u"mpdata", nullptr},
    {0, 0, nullptr, nullptr},
};

constexpr NameTableRow kContainerTable[kContainerTableRows] = {
    {0, 0, nullptr, nullptr},
};

// A child pointer carries no length; this list pairs each table's address with its row count,
// terminator included. A new table needs an entry here and its own IsWellFormed assert below.
constexpr TableListEntry kTableList[kTableListSize] = {
    {kStructureTable, kStructureTableRows},
    {kBmpHeaderTable, kBmpHeaderTableRows},
    {kCameraPropertyTable, kCameraPropertyTableRows},
    {kJfifTable, kJfifTableRows},
    {kIrbTable, kIrbTableRows},
    {kFrameHeaderTable, kFrameHeaderTableRows},
    {kMovieTable, kMovieTableRows},
    {kMetaTable, kMetaTableRows},
    {kOptionalDataTable, kOptionalDataTableRows},
    {kXmpTable, kXmpTableRows},
    {kMultiPictureTable, kMultiPictureTableRows},
    {kContainerTable, kContainerTableRows},
};

// The identifiers 5501 to 5505 exist only here.
constexpr KeywordRow kKeywordTable[kKeywordTableRows] = {
    {u"xmpalt", kXmpTable, 5502},
    {u"xmpbag", kXmpTable, 5503},
    {u"xmpseq", kXmpTable, 5504},
    {u"xmpstruct", kXmpTable, 5505},
    {u"xmp", nullptr, 145},
    {u"xmpprop", kXmpTable, 5501},
    {u"ifd", nullptr, 140},
    {u"exif", nullptr, 141},
    {u"iptc", nullptr, 146},
    {u"iim", nullptr, 146},
    {u"psir", nullptr, 147},
    {u"gps", nullptr, 142},
    {u"makernote", nullptr, 143},
    {u"optionaldata", nullptr, 122},
    {u"image", nullptr, 123},
    {u"bmpheader", nullptr, 170},
    {u"moov", nullptr, 350},
    {u"meta", nullptr, 363},
    {u"bmpprop", kBmpHeaderTable, 0},
    {u"optprop", kOptionalDataTable, 0},
    {u"app0prop", kJfifTable, 0},
    {u"app13prop", kIrbTable, 0},
    {u"sofprop", kFrameHeaderTable, 0},
    {u"moovprop", kMovieTable, 0},
    {u"metaprop", kMetaTable, 0},
    {nullptr, nullptr, 0},
};

// An expansion may refer to another macro as $(NAME), also to one in a later row. IIM-HASH becomes
// $(PSIR)/{int=1061}, then $(IFD)/psir/{int=1061}, then ifd/psir/{int=1061}. The same name can
// mean another path in another table: IFD is ifd here but app1/tiff/ifd for JPEG. The asserts do
// not follow references, so after changing a row check by hand that each name exists and that no
// chain returns to itself.
constexpr MacroRow kTiffMacroTable[kTiffMacroTableRows] = {
    {u"IFD", u"ifd"},
    {u"MAKERNOTE", u"$(EXIF)/makernote"},
    {u"EXIF", u"$(IFD)/exif"},
    {u"XMP", u"$(IFD)/xmp"},
    {u"IPTC", u"$(IFD)/iptc"},
    {u"PSIR", u"$(IFD)/psir"},
    {u"GPS", u"$(IFD)/gps"},
    {u"IIM-HASH", u"$(PSIR)/{int=1061}"},
    {u"1stIFD", u"[1]ifd"},
    {u"2ndIFD", u"[2]ifd"},
    {u"3rdIFD", u"[3]ifd"},
    {u"OPTIONALDATA", u"optionaldata"},
    {u"MODELNAME", u"$(IFD)/{uint=272}"},
    {nullptr, nullptr},
};

// The IPTC records of a JPEG file are reached through the image-resource
// segment; the IPTC digest is image resource 1061.
constexpr MacroRow kJpegMacroTable[kJpegMacroTableRows] = {
    {u"IFD", u"app1/tiff/ifd"},
    {u"MAKERNOTE", u"$(EXIF)/makernote"},
    {u"EXIF", u"$(IFD)/exif"},
    {u"XMP", u"app1/xmp"},
    {u"IPTC", u"$(IIM)"},
    {u"PSIR", u"$(IFD)/psir"},
    {u"GPS", u"$(IFD)/gps"},
    {u"IRB", u"app13/irb"},
    {u"IIM", u"$(IRB)/iim"},
    {u"IIM-HASH", u"app13/{int=1061}"},
    {u"1stIFD", u"app1/tiff/[1]ifd"},
    {u"2ndIFD", u"app1/tiff/[2]ifd"},
    {u"3rdIFD", u"app1/tiff/[3]ifd"},
    {u"OPTIONALDATA", u"optionaldata"},
    {u"MODELNAME", u"$(IFD)/{uint=272}"},
    {nullptr, nullptr},
};

// The expansions use names from two levels: BMPCORE gives bmpheader/bmpcoreheader, where bmpheader
// is a row of kStructureTable and bmpcoreheader a row of its child, kBmpHeaderTable. Renaming
// either row means changing the text here.
constexpr MacroRow kBmpMacroTable[kBmpMacroTableRows] = {
    {u"BMPHDR", u"bmpheader"},
    {u"BMPCORE", u"$(BMPHDR)/bmpcoreheader"},
    {u"BMPINFO", u"$(BMPHDR)/bmpinfoheader"},
    {nullptr, nullptr},
};

// The mask 0xFF00 keeps the high byte of a 16-bit code: 0x301 masked gives 0x300, so codes that
// differ only in the low byte belong to one row. Null macros mark the end.
constexpr FormatDescriptorRow kFormatDescriptorTable[kFormatDescriptorTableRows] = {
    {0x300, 0xFF00, kTiffMacroTable, kTiffMacroTableRows},
    {0x200, 0xFF00, kJpegMacroTable, kJpegMacroTableRows},
    {0x500, 0xFF00, kBmpMacroTable, kBmpMacroTableRows},
    {0, 0, nullptr, 0},
};

// A row's position equals the numeric value of its member, so the table can be indexed by
// NumCastMember. Insert or move a row only together with the enumerator. The words in {int=1061}
// and {uint=272} of the macro texts are among these names.
constexpr TypeNameRow kTypeNames[kTypeNameCount] = {
    {u"char", NumCastMember::kInt8},      {u"uchar", NumCastMember::kUInt8},
    {u"short", NumCastMember::kInt16},    {u"ushort", NumCastMember::kUInt16},
    {u"int", NumCastMember::kInt32},      {u"uint", NumCastMember::kUInt32},
    {u"long", NumCastMember::kLong},      {u"ulong", NumCastMember::kULong},
    {u"longlong", NumCastMember::kInt64}, {u"ulonglong", NumCastMember::kUInt64},
};

namespace {

// Only the last row is all zero, and every other row has a name.
template <class Row, size_t N>
constexpr bool EndsWithTerminator(const Row (&rows)[N]) {
  // The bound i + 1 < N leaves out the last row. This loop also catches a row-count constant that
  // is too large: the language fills the unwritten rows with zeros, and the extra null name before
  // the last row fails here.
  for (size_t i = 0; i + 1 < N; ++i) {
    if (rows[i].name == nullptr) return false;
  }
  return rows[N - 1].name == nullptr;
}

// All four fields are compared because a single zero proves nothing: the unknown row has
// identifier 0, and the first structure row has an empty name, which is still not a null one.
constexpr bool IsTerminator(const NameTableRow& row) {
  return row.id == 0 && row.code == 0 && row.name == nullptr && row.child == nullptr;
}

// Names unique, codes unique, identifiers of rows with a child unique: the
// binary searches of the lookup table rely on it.
template <size_t N>
constexpr bool IsWellFormed(const NameTableRow (&rows)[N]) {
  // Has to come first: the string views below are built from the names, and building one from a
  // null pointer is not allowed.
  if (!EndsWithTerminator(rows) || !IsTerminator(rows[N - 1])) return false;
  for (size_t i = 0; i + 1 < N; ++i) {
    // Starting at i + 1 compares each pair once, and j + 1 < N keeps the terminator out. The 7
    // named rows of kJfifTable give 21 pairs.
    for (size_t j = i + 1; j + 1 < N; ++j) {
      // Views compare the characters, case included; comparing the pointers would only compare
      // addresses.
      if (std::u16string_view(rows[i].name) == std::u16string_view(rows[j].name)) return false;
      if (rows[i].code == rows[j].code) return false;
      // Two rows may share an identifier as long as one of them has no child. If both had one, the
      // identifier would no longer decide which child is meant.
      if (rows[i].child != nullptr && rows[j].child != nullptr && rows[i].id == rows[j].id) {
        return false;
      }
    }
  }
  return true;
}

// For rows without a code. It leaves identifiers alone because keywords repeat them: iptc and iim
// are both 146, and bmpprop, optprop and others have 0.
template <class Row, size_t N>
constexpr bool HasUniqueNames(const Row (&rows)[N]) {
  if (!EndsWithTerminator(rows)) return false;
  for (size_t i = 0; i + 1 < N; ++i) {
    for (size_t j = i + 1; j + 1 < N; ++j) {
      if (std::u16string_view(rows[i].name) == std::u16string_view(rows[j].name)) return false;
    }
  }
  return true;
}

template <size_t N>
constexpr bool MacroTableIsWellFormed(const MacroRow (&rows)[N]) {
  // The name checks do not look at the expansion, so the terminator's is tested here and those of
  // the named rows in the loop below.
  if (!HasUniqueNames(rows) || rows[N - 1].expansion != nullptr) return false;
  for (size_t i = 0; i + 1 < N; ++i) {
    if (rows[i].expansion == nullptr) return false;
  }
  return true;
}

// The identifier of the named row, or 0 when the table has no such row.
template <class Row, size_t N>
constexpr int64_t IdOf(const Row (&rows)[N], std::u16string_view name) {
  // Stops before the terminator, whose null name cannot become a view. A misspelled name in an
  // assert below yields 0 and fails against the nonzero identifier expected there.
  for (size_t i = 0; i + 1 < N; ++i) {
    if (std::u16string_view(rows[i].name) == name) return rows[i].id;
  }
  return 0;
}

// Ties each member to its row index: kInt8 has to be 0 and kUInt64, in the tenth row, 9.
constexpr bool TypeNamesAreNumbered() {
  for (size_t i = 0; i < kTypeNameCount; ++i) {
    if (static_cast<size_t>(kTypeNames[i].member) != i) return false;
  }
  return true;
}

// The templates take the array by reference and deduce N from its declared size, so the whole
// table is checked without passing a count.
static_assert(IsWellFormed(kStructureTable));
static_assert(IsWellFormed(kBmpHeaderTable));
static_assert(IsWellFormed(kCameraPropertyTable));
static_assert(IsWellFormed(kJfifTable));
static_assert(IsWellFormed(kIrbTable));
static_assert(IsWellFormed(kFrameHeaderTable));
static_assert(IsWellFormed(kMovieTable));
static_assert(IsWellFormed(kMetaTable));
static_assert(IsWellFormed(kOptionalDataTable));
static_assert(IsWellFormed(kXmpTable));
static_assert(IsWellFormed(kMultiPictureTable));
static_assert(IsWellFormed(kContainerTable));
// HasUniqueNames tests only the name of the last row; its identifier and table are tested
// separately here.
static_assert(HasUniqueNames(kKeywordTable) && kKeywordTable[kKeywordTableRows - 1].id == 0 &&
              kKeywordTable[kKeywordTableRows - 1].table == nullptr);
static_assert(MacroTableIsWellFormed(kTiffMacroTable));
static_assert(MacroTableIsWellFormed(kJpegMacroTable));
static_assert(MacroTableIsWellFormed(kBmpMacroTable));
// Descriptor rows carry no name, so the templates above do not fit them and only the end mark is
// checked.
static_assert(kFormatDescriptorTable[kFormatDescriptorTableRows - 1].macros == nullptr);
static_assert(TypeNamesAreNumbered());
// Fixes the byte order of box codes: the first character goes into the highest byte, so m, o, o, v
// give 6D, 6F, 6F, 76.
static_assert(BoxCode(u"moov") == 0x6D6F6F76);

// Hosts map paths to their data by the identifiers of the public header.
static_assert(IdOf(kStructureTable, u"") == CMX_BLOCK_ID_ROOT);
static_assert(IdOf(kStructureTable, u"app1") == CMX_BLOCK_ID_APP1);
static_assert(IdOf(kStructureTable, u"app13") == CMX_BLOCK_ID_APP13);
static_assert(IdOf(kStructureTable, u"tiff") == CMX_BLOCK_ID_TIFF);
static_assert(IdOf(kStructureTable, u"ifd") == CMX_BLOCK_ID_IFD);
static_assert(IdOf(kStructureTable, u"exif") == CMX_BLOCK_ID_EXIF);
static_assert(IdOf(kStructureTable, u"gps") == CMX_BLOCK_ID_GPS);
static_assert(IdOf(kStructureTable, u"makernote") == CMX_BLOCK_ID_MAKERNOTE);
static_assert(IdOf(kStructureTable, u"xmp") == CMX_BLOCK_ID_XMP);
static_assert(IdOf(kStructureTable, u"iptc") == CMX_BLOCK_ID_IPTC);
static_assert(IdOf(kStructureTable, u"psir") == CMX_BLOCK_ID_PSIR);
static_assert(IdOf(kIrbTable, u"irb") == CMX_BLOCK_ID_IRB);
static_assert(IdOf(kIrbTable, u"iim") == CMX_BLOCK_ID_IIM);
static_assert(IdOf(kMetaTable, u"ilst") == CMX_BLOCK_ID_ITEM_LIST);
// The box name, optionalxmp in the next assert and xmp in kStructureTable have to yield one
// identifier, so that a host recognises XMP whichever route the path took.
static_assert(IdOf(kMovieTable, u"XMP_") == CMX_BLOCK_ID_XMP);
static_assert(IdOf(kOptionalDataTable, u"optionalxmp") == CMX_BLOCK_ID_XMP);
static_assert(IdOf(kMultiPictureTable, u"ifd") == CMX_BLOCK_ID_IFD);
// The keyword identifiers 5501 to 5505 have no row in the name tables, so only these five asserts
// tie them to the header.
static_assert(IdOf(kKeywordTable, u"xmpprop") == CMX_BLOCK_ID_XMP_PROPERTY);
static_assert(IdOf(kKeywordTable, u"xmpalt") == CMX_BLOCK_ID_XMP_ALT);
static_assert(IdOf(kKeywordTable, u"xmpbag") == CMX_BLOCK_ID_XMP_BAG);
static_assert(IdOf(kKeywordTable, u"xmpseq") == CMX_BLOCK_ID_XMP_SEQ);
static_assert(IdOf(kKeywordTable, u"xmpstruct") == CMX_BLOCK_ID_XMP_STRUCT);
static_assert(IdOf(kKeywordTable, u"xmp") == CMX_BLOCK_ID_XMP);
static_assert(IdOf(kKeywordTable, u"ifd") == CMX_BLOCK_ID_IFD);
static_assert(IdOf(kKeywordTable, u"exif") == CMX_BLOCK_ID_EXIF);
static_assert(IdOf(kKeywordTable, u"gps") == CMX_BLOCK_ID_GPS);
static_assert(IdOf(kKeywordTable, u"makernote") == CMX_BLOCK_ID_MAKERNOTE);
static_assert(IdOf(kKeywordTable, u"iptc") == CMX_BLOCK_ID_IPTC);
// Deliberately the IPTC constant: as a keyword, iim is a second word for iptc, unlike the iim row
// of kIrbTable.
static_assert(IdOf(kKeywordTable, u"iim") == CMX_BLOCK_ID_IPTC);
static_assert(IdOf(kKeywordTable, u"psir") == CMX_BLOCK_ID_PSIR);

}  // namespace

}  // namespace mxCOMNs
