// SPDX-License-Identifier: MIT
// The query parser: the worked paths block by block, tables of accepted and
// rejected paths, and what a failed parse leaves in the list it was given.
#include "query/query_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "concord/concord.h"
#include "query/block_info.h"
#include "query/path_block_dump.h"
#include "query/path_block_list.h"
#include "query/path_block_list_internal.h"
#include "runtime/com_ptr.h"
#include "support/result_assert.h"

namespace {

using mxCOMNs::CmxPathBlockListObject;
using mxCOMNs::CmxPtr;
using mxCOMNs::CmxQueryParser;
using mxCOMNs::DumpBlockList;
using mxCOMNs::kDumpTexts;

// These codes choose both the macro expansions and the table a path starts in. The first three
// formats have macros, while 0x0401 has no macro table, so "$(EXIF)" fails there with
// MX_E_QUERY_NOMACROTABLE although plain names such as "meta" still parse.
constexpr uint32_t kJpeg = 0x0201;
constexpr uint32_t kTiff = 0x0301;
constexpr uint32_t kBmp = 0x0501;
constexpr uint32_t kNoMacros = 0x0401;

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
  return out;
}

// Makes an empty list through the object's factory. The check is EXPECT_HR because a fatal gtest
// assertion cannot be used in a function that returns a value, so after a failure here the caller
// goes on with whatever the pointer holds.
CmxPtr<CmxPathBlockList_i> NewList() {
  CmxPtr<CmxPathBlockList_i> list;
  EXPECT_HR(MX_S_OK,
            CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i, list.PutVoid()));
  return list;
}

struct Parsed {
  int32_t result;
  std::string dump;
};

// Parses into a list made for this call alone, so the dump shows what this one parse left and
// nothing from an earlier case. The dump is taken after failures too, which lets the rejection
// test check that nothing remains. With flags at 0 the dump leaves out the block texts.
Parsed ParseAndDump(const char16_t* path, uint32_t format, uint32_t flags = 0) {
  CmxPtr<CmxPathBlockList_i> list = NewList();
  CmxQueryParser parser;
  const int32_t result = parser.ParseInto(path, list.get(), format);
  return {result, DumpBlockList(list.get(), flags)};
}

// Maps a null pointer to "(null)", since building a std::u16string from null is undefined. A
// missing text therefore stays distinct from an empty one: the root block is expected to have u"",
// which "(null)" would not match.
std::u16string Text(const char16_t* text) { return text != nullptr ? text : u"(null)"; }

// ---------------------------------------------------------------------------
// The worked paths, block by block.

struct ExpectedBlock {
  int32_t kind;
  int32_t id;
  uint32_t code;
  // Must not be null, because it is compared as a zero-terminated string. To expect a missing
  // text, write u"(null)", which is what Text() gives for it.
  const char16_t* text;
};

// Compares the list with the expected blocks in order, reading by index and not through the list's
// own cursor. A fatal assertion here ends only this helper and not the calling test, so a caller
// that goes on to use a particular block has to check the count itself.
void ExpectBlocks(CmxPathBlockList_i* list, std::initializer_list<ExpectedBlock> expected) {
  ASSERT_EQ(list->GetCount(), expected.size());
  uint32_t position = 0;
  for (const ExpectedBlock& want : expected) {
    SCOPED_TRACE("block " + std::to_string(position));
    // The increment comes after the trace has been built, so the trace and the block read here
    // carry the same number.
    BlockInfo_i* block = list->GetAt(position++);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetKind(), want.kind);
    EXPECT_EQ(block->GetId(), want.id);
    EXPECT_EQ(block->GetCode(), want.code);
    EXPECT_EQ(Text(block->GetText()), want.text);
    // A tag block without selectors reports -1 as its leading index and 0 indexes. The -1 keeps
    // "no index given" apart from an explicit [0]. Paths that do carry indexes need their own
    // checks and cannot go through this helper.
    if (want.kind == CMX_BLOCK_IFD) {
      EXPECT_EQ(block->GetLeadingIndex(), -1);
      EXPECT_EQ(block->GetIndexCount(), 0u);
    }
  }
}

TEST(QueryParserWorkedPathTest, ExifCopyrightInJpeg) {
  CmxPtr<CmxPathBlockList_i> list;
  CmxQueryParser parser;
  // Parse() makes the list itself and hands it out through Put(), whereas ParseInto() fills a list
  // that the caller already has.
  ASSERT_HR(MX_S_OK, parser.Parse(u"/$(EXIF)/{uint=0x8298}", list.Put(), kJpeg));
  // The leading "/" gives the root block 120, and the macro supplies the four blocks from app1
  // down to exif. The last component keeps its source text and has id 0, because code 0x8298
  // matches no row of the table in force after exif.
  ExpectBlocks(list.get(), {{CMX_BLOCK_IFD, 120, 0x10200, u""},
                            {CMX_BLOCK_IFD, 81, 0xFFE1, u"app1"},
                            {CMX_BLOCK_IFD, 121, 0x10201, u"tiff"},
                            {CMX_BLOCK_IFD, 140, 0x10206, u"ifd"},
                            {CMX_BLOCK_IFD, 141, 0x8769, u"exif"},
                            {CMX_BLOCK_IFD, 0, 0x8298, u"{uint=0x8298}"}});
  // A path of "ifd" alone has root kind 0x101 in the table of accepted paths, so it is the later
  // exif block that makes this 0x102. The closing tag block with id 0 does not change it.
  EXPECT_EQ(list->GetRootKind(), CMX_ROOT_EXIF);
  EXPECT_EQ(list->GetFormat(), kJpeg);
  // The list keeps the path as it was passed in, with the macro still unexpanded, although the
  // blocks come from the expanded form.
  EXPECT_EQ(Text(list->GetText()), u"/$(EXIF)/{uint=0x8298}");
  EXPECT_EQ(list->GetPosition(), 0u);
  uint32_t count = 0;
  // The path has no "@[...]" prefix, so looking up a key gives the no-option code, even for key 0,
  // which an option prefix may not use.
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->GetOption(0, &count));
  EXPECT_EQ(DumpBlockList(list.get(), kDumpTexts),
            "root=0x102 fmt=0x201 text=\"/$(EXIF)/{uint=0x8298}\""
            " | ifd#120 code=0x10200 text=\"\" | ifd#81 code=0xffe1 text=\"app1\""
            " | ifd#121 code=0x10201 text=\"tiff\" | ifd#140 code=0x10206 text=\"ifd\""
            " | ifd#141 code=0x8769 text=\"exif\" | ifd#0 code=0x8298 text=\"{uint=0x8298}\"");
}

TEST(QueryParserWorkedPathTest, ExifCopyrightInTiff) {
  CmxPtr<CmxPathBlockList_i> list;
  CmxQueryParser parser;
  ASSERT_HR(MX_S_OK, parser.Parse(u"/$(EXIF)/{uint=0x8298}", list.Put(), kTiff));
  // The same path gives four blocks here and six in JPEG: the format selects the macro's
  // expansion, and in TIFF the directories follow the root directly, without app1 and tiff. Root
  // kind and final code stay the same, so callers can use one path for both formats.
  ExpectBlocks(list.get(), {{CMX_BLOCK_IFD, 120, 0x10200, u""},
                            {CMX_BLOCK_IFD, 140, 0x10206, u"ifd"},
                            {CMX_BLOCK_IFD, 141, 0x8769, u"exif"},
                            {CMX_BLOCK_IFD, 0, 0x8298, u"{uint=0x8298}"}});
  EXPECT_EQ(list->GetRootKind(), CMX_ROOT_EXIF);
  EXPECT_EQ(list->GetFormat(), kTiff);
  EXPECT_EQ(DumpBlockList(list.get()),
            "root=0x102 fmt=0x301 | ifd#120 code=0x10200 | ifd#140 code=0x10206"
            " | ifd#141 code=0x8769 | ifd#0 code=0x8298");
}

TEST(QueryParserWorkedPathTest, XmpRightsDefaultLanguageInJpeg) {
  CmxPtr<CmxPathBlockList_i> list;
  CmxQueryParser parser;
  const char16_t* path = u"/$(XMP)/<xmpalt>dc:rights['x-default']";
  ASSERT_HR(MX_S_OK, parser.Parse(path, list.Put(), kJpeg));
  // ExpectBlocks() checks the count too, but its fatal failure would only leave the helper. This
  // check ends the test before GetAt(3) is used below on a list that is too short.
  ASSERT_EQ(list->GetCount(), 4u);
  // The XMP block has no numeric code and reports 0xFFFFFFFF in its place. Its text includes the
  // keyword and the selector, while name, prefix and qualifier are read separately below.
  ExpectBlocks(list.get(), {{CMX_BLOCK_IFD, 120, 0x10200, u""},
                            {CMX_BLOCK_IFD, 81, 0xFFE1, u"app1"},
                            {CMX_BLOCK_IFD, 145, 0x02BC, u"xmp"},
                            {CMX_BLOCK_XMP, 5502, 0xFFFFFFFF, u"<xmpalt>dc:rights['x-default']"}});
  BlockInfo_i* rights = list->GetAt(3);
  // The parser splits "dc:rights" at the colon and strips the brackets and quotes from the
  // selector. The qualifier does not count as an index, so the index count stays 0.
  EXPECT_EQ(Text(rights->GetPrefix()), u"dc");
  EXPECT_EQ(Text(rights->GetName()), u"rights");
  EXPECT_EQ(Text(rights->GetQualifier()), u"x-default");
  EXPECT_EQ(rights->GetIndexCount(), 0u);
  // Zero is the status of a block that passes its own check. The fault tests at the end use -1 and
  // -2 to show how the parser translates the other results.
  EXPECT_EQ(rights->Validate(), 0);
  EXPECT_EQ(list->GetRootKind(), CMX_ROOT_XMP);
  EXPECT_EQ(list->GetFormat(), kJpeg);
  EXPECT_EQ(Text(list->GetText()), path);
  EXPECT_EQ(DumpBlockList(list.get()),
            "root=0x201 fmt=0x201 | ifd#120 code=0x10200 | ifd#81 code=0xffe1"
            " | ifd#145 code=0x2bc | xmp#5502 name=dc:rights qual='x-default'");
}

TEST(QueryParserWorkedPathTest, IptcCopyrightInJpeg) {
  CmxPtr<CmxPathBlockList_i> list;
  CmxQueryParser parser;
  ASSERT_HR(MX_S_OK, parser.Parse(u"/$(IPTC)/{int=116}", list.Put(), kJpeg));
  // In JPEG the IPTC data sits below app13, irb and iim, while TIFF reaches it through ifd and a
  // single iptc tag. The braced decimal 116 is stored as a number and so appears as 0x74 in the
  // dump, 7 * 16 + 4.
  ExpectBlocks(list.get(), {{CMX_BLOCK_IFD, 120, 0x10200, u""},
                            {CMX_BLOCK_IFD, 93, 0xFFED, u"app13"},
                            {CMX_BLOCK_IFD, 148, 0x10400, u"irb"},
                            {CMX_BLOCK_IFD, 200, 0x0404, u"iim"},
                            {CMX_BLOCK_IFD, 0, 116, u"{int=116}"}});
  EXPECT_EQ(list->GetRootKind(), CMX_ROOT_IPTC);
  EXPECT_EQ(list->GetFormat(), kJpeg);
  EXPECT_EQ(DumpBlockList(list.get()),
            "root=0x301 fmt=0x201 | ifd#120 code=0x10200 | ifd#93 code=0xffed"
            " | ifd#148 code=0x10400 | ifd#200 code=0x404 | ifd#0 code=0x74");
}

TEST(QueryParserWorkedPathTest, IptcCopyrightInTiff) {
  CmxPtr<CmxPathBlockList_i> list;
  CmxQueryParser parser;
  ASSERT_HR(MX_S_OK, parser.Parse(u"/$(IPTC)/{int=116}", list.Put(), kTiff));
  ExpectBlocks(list.get(), {{CMX_BLOCK_IFD, 120, 0x10200, u""},
                            {CMX_BLOCK_IFD, 140, 0x10206, u"ifd"},
                            {CMX_BLOCK_IFD, 146, 0x83BB, u"iptc"},
                            {CMX_BLOCK_IFD, 0, 116, u"{int=116}"}});
  // The root kind is the same as for JPEG although the chain of blocks differs. It tells which
  // kind of metadata is addressed, not how the container stores it.
  EXPECT_EQ(list->GetRootKind(), CMX_ROOT_IPTC);
  EXPECT_EQ(list->GetFormat(), kTiff);
}

// ---------------------------------------------------------------------------
// Accepted paths.

struct AcceptedCase {
  const char16_t* path;
  uint32_t format;
  // The exact dump without block texts, so spacing and field order matter. Parts at their default
  // are left out: "{int=0}" dumps as "ifd#0" with no code, and a block without a leading index has
  // no "lead=".
  const char* dump;
};

// Rows are independent, since each is parsed into a fresh list. Codes are dumped in hex and
// indexes in decimal, so "ifd[0x10]" gives idx=[16] and "[010]exif" gives lead=8, the octal
// reading. An unsigned type wraps at its own width: "{ushort=-1}" is accepted as 0xffff, while
// "{short=-1}" is among the rejected paths. The root block 120 appears only for a path that starts
// with "/" or names code 0x10200 itself.
const AcceptedCase kAccepted[] = {
    {u"/$(IIM-HASH)", kTiff,
     "root=0x401 fmt=0x301 | ifd#120 code=0x10200 | ifd#140 code=0x10206 | ifd#147 code=0x8649"
     " | ifd#0 code=0x425"},
    {u"/$(IIM-HASH)", kJpeg,
     "root=0x0 fmt=0x201 | ifd#120 code=0x10200 | ifd#93 code=0xffed | ifd#0 code=0x425"},
    {u"/$(XMP)/<xmpalt>dc:rights['x-default']", kTiff,
     "root=0x201 fmt=0x301 | ifd#120 code=0x10200 | ifd#140 code=0x10206 | ifd#145 code=0x2bc"
     " | xmp#5502 name=dc:rights qual='x-default'"},
    {u"/$(MAKERNOTE)", kJpeg,
     "root=0x103 fmt=0x201 | ifd#120 code=0x10200 | ifd#81 code=0xffe1 | ifd#121 code=0x10201"
     " | ifd#140 code=0x10206 | ifd#141 code=0x8769 | ifd#143 code=0x927c"},
    // A trailing "/" ends the path; a lone "/" is the root alone.
    {u"ifd/exif/", kTiff, "root=0x102 fmt=0x301 | ifd#140 code=0x10206 | ifd#141 code=0x8769"},
    {u"/", kTiff, "root=0x0 fmt=0x301 | ifd#120 code=0x10200"},
    // Leading indexes in any base; the macro gives one on the first directory.
    {u"[1]ifd", kTiff, "root=0x101 fmt=0x301 | ifd#140 lead=1 code=0x10206"},
    {u"[0x2]ifd/[010]exif", kTiff,
     "root=0x102 fmt=0x301 | ifd#140 lead=2 code=0x10206 | ifd#141 lead=8 code=0x8769"},
    {u"$(2ndIFD)", kJpeg,
     "root=0x101 fmt=0x201 | ifd#81 code=0xffe1 | ifd#121 code=0x10201 | ifd#140 lead=2"
     " code=0x10206"},
    // A braced code the current table knows is that row's block.
    {u"ifd/{uint=0x8769}", kTiff,
     "root=0x102 fmt=0x301 | ifd#140 code=0x10206 | ifd#141 code=0x8769"},
    {u"{uint=0x10200}", kTiff, "root=0x0 fmt=0x301 | ifd#120 code=0x10200"},
    // Its child table applies to the next component: 0x2bc is "xmp".
    {u"{ushort=0x2bc}/dc:title", kTiff,
     "root=0x201 fmt=0x301 | ifd#145 code=0x2bc | xmp#5501 name=dc:title"},
    // A keyword's block keeps its identifier and takes the braced code.
    {u"<exif>{uint=0x8298}", kTiff, "root=0x102 fmt=0x301 | ifd#141 code=0x8298"},
    // Every type name; 64-bit values are taken by their low 32 bits.
    {u"{char=0x7f}/{uchar=255}/{short=-0}/{ushort=-1}/{int=0}/{long=7}/{ulong=010}", kNoMacros,
     "root=0x0 fmt=0x401 | ifd#0 code=0x7f | ifd#0 code=0xff | ifd#0 | ifd#0 code=0xffff | ifd#0"
     " | ifd#0 code=0x7 | ifd#0 code=0x8"},
    {u"{longlong=0x100000005}/{ulonglong=0x7fffffff}", kNoMacros,
     "root=0x0 fmt=0x401 | ifd#0 code=0x5 | ifd#0 code=0x7fffffff"},
    // Trailing selectors on tag blocks.
    {u"ifd/{uint=0x8298}[1][2]", kTiff,
     "root=0x101 fmt=0x301 | ifd#140 code=0x10206 | ifd#0 code=0x8298 idx=[1,2]"},
    {u"ifd/{uint=0x8298}[*]", kTiff,
     "root=0x101 fmt=0x301 | ifd#140 code=0x10206 | ifd#0 code=0x8298 idx=[*]"},
    {u"ifd[0x10]", kTiff, "root=0x101 fmt=0x301 | ifd#140 code=0x10206 idx=[16]"},
    // XMP steps.
    {u"/$(XMP)/dc:rights", kJpeg,
     "root=0x201 fmt=0x201 | ifd#120 code=0x10200 | ifd#81 code=0xffe1 | ifd#145 code=0x2bc"
     " | xmp#5501 name=dc:rights"},
    {u"$(XMP)/rights/<xmpstruct>x_y.z-1:a", kJpeg,
     "root=0x201 fmt=0x201 | ifd#81 code=0xffe1 | ifd#145 code=0x2bc | xmp#5501 name=rights"
     " | xmp#5505 name=x_y.z-1:a"},
    {u"$(XMP)/<xmpseq>dc:creator[2]", kJpeg,
     "root=0x201 fmt=0x201 | ifd#81 code=0xffe1 | ifd#145 code=0x2bc"
     " | xmp#5504 idx=[2] name=dc:creator"},
    {u"$(XMP)/<xmpbag>dc:subject[*]", kJpeg,
     "root=0x201 fmt=0x201 | ifd#81 code=0xffe1 | ifd#145 code=0x2bc"
     " | xmp#5503 idx=[*] name=dc:subject"},
    {u"$(XMP)/<xmpbag>dc:subject/{int=3}", kJpeg,
     "root=0x201 fmt=0x201 | ifd#81 code=0xffe1 | ifd#145 code=0x2bc"
     " | xmp#5503 name=dc:subject | xmp#5506 idx=[3]"},
    {u"$(XMP)/<xmpbag>dc:subject/{'x-default'}", kJpeg,
     "root=0x201 fmt=0x201 | ifd#81 code=0xffe1 | ifd#145 code=0x2bc"
     " | xmp#5503 name=dc:subject | xmp#5507 qual='x-default'"},
    // A quoted braces text runs to the closing quote or, without one, to "}".
    {u"$(XMP)/{\"en\"}/{'fr}", kJpeg,
     "root=0x201 fmt=0x201 | ifd#81 code=0xffe1 | ifd#145 code=0x2bc | xmp#5507 qual='en'"
     " | xmp#5507 qual='fr'"},
    {u"$(XMP)/<xmpseq>dc:creator/{int=2}[1]", kJpeg,
     "root=0x201 fmt=0x201 | ifd#81 code=0xffe1 | ifd#145 code=0x2bc"
     " | xmp#5504 name=dc:creator | xmp#5506 idx=[2,1]"},
    // The XMP keywords switch the table themselves; "<xmp>" finds its child
    // table through its identifier. 5501 alone sets no root kind.
    {u"/<xmpalt>dc:title[\"de-CH\"]", kNoMacros,
     "root=0x201 fmt=0x401 | ifd#120 code=0x10200 | xmp#5502 name=dc:title qual='de-CH'"},
    {u"app1/<xmp>{uint=0x2bc}/dc:title", kJpeg,
     "root=0x201 fmt=0x201 | ifd#81 code=0xffe1 | ifd#145 code=0x2bc | xmp#5501 name=dc:title"},
    {u"<xmpprop>dc:title", kNoMacros, "root=0x0 fmt=0x401 | xmp#5501 name=dc:title"},
    // Keywords that only switch the table, and an unknown keyword, which
    // does nothing.
    {u"<bmpprop>width", kBmp, "root=0x0 fmt=0x501 | ifd#321 code=0x10178"},
    {u"<nosuchword>ifd", kTiff, "root=0x101 fmt=0x301 | ifd#140 code=0x10206"},
    {u"/$(BMPINFO)/width", kBmp,
     "root=0x601 fmt=0x501 | ifd#120 code=0x10200 | ifd#170 code=0x10170 | ifd#182 code=0x10182"
     " | ifd#321 code=0x10178"},
    {u"app0/x-resolution", kJpeg,
     "root=0x501 fmt=0x201 | ifd#80 code=0xffe0 | ifd#162 code=0x10302"},
    // Item lists: pairs in key order, spaces and tabs ignored, a repeated key
    // keeps its first value.
    {u"moov/meta/ilst['mdta: com.apple.x , \tb:2,a:1,b:3']", kNoMacros,
     "root=0x801 fmt=0x401 | ifd#350 code=0x6d6f6f76 | ifd#363 code=0x6d657461"
     " | ilst#384 code=0x696c7374 pairs={a:1,b:2,mdta:com.apple.x}"},
    {u"meta/ilst[\":v\"]", kNoMacros,
     "root=0x801 fmt=0x401 | ifd#363 code=0x6d657461 | ilst#384 code=0x696c7374 pairs={:v}"},
    {u"meta/ilst[2][3]", kNoMacros,
     "root=0x801 fmt=0x401 | ifd#363 code=0x6d657461 | ilst#384 code=0x696c7374 idx=[2,3]"},
    // Options: spaces ignored, hex and octal, the first value of a key kept,
    // text around the prefix ignored, empty options.
    {u"@[2:1],/$(EXIF)/{uint=0x8298}", kTiff,
     "root=0x102 fmt=0x301 opts={2:1} | ifd#120 code=0x10200 | ifd#140 code=0x10206"
     " | ifd#141 code=0x8769 | ifd#0 code=0x8298"},
    {u"@[ 3 : 0x1F ,\t2:010, 3:4],ifd", kTiff,
     "root=0x101 fmt=0x301 opts={2:8,3:31} | ifd#140 code=0x10206"},
    {u"x@[2:1]y,ifd", kTiff, "root=0x101 fmt=0x301 opts={2:1} | ifd#140 code=0x10206"},
    {u"@[],ifd", kTiff, "root=0x101 fmt=0x301 | ifd#140 code=0x10206"},
    // A "$" that survives expansion: with no macro table a "$..(..)"
    // component is a macro block left unnamed.
    {u"$a(b)", kNoMacros, "root=0x0 fmt=0x401 | macro#0"},
};

TEST(QueryParserAcceptTest, ParsesToTheExpectedBlocks) {
  for (const AcceptedCase& c : kAccepted) {
    SCOPED_TRACE(Narrow(c.path));
    const Parsed parsed = ParseAndDump(c.path, c.format);
    // Both checks are non-fatal, so one bad row does not hide the rows after it, and a wrong
    // result is reported together with the dump it produced.
    EXPECT_HR(MX_S_OK, parsed.result);
    EXPECT_EQ(parsed.dump, c.dump);
  }
}

// Pins the upper end of the accepted range; MoreThanTwentyMacroReplacementsFail covers 21. Each
// "$(IFD)" costs one replacement and yields one ifd block. The final "/" ends the path without
// adding a component, and with no leading "/" there is no root block, so exactly twenty blocks are
// expected.
TEST(QueryParserAcceptTest, TwentyMacroReplacementsParse) {
  std::u16string path;
  for (int i = 0; i < 20; ++i) path += u"$(IFD)/";
  const Parsed parsed = ParseAndDump(path.c_str(), kTiff);
  ASSERT_HR(MX_S_OK, parsed.result);
  std::string expected = "root=0x101 fmt=0x301";
  for (int i = 0; i < 20; ++i) expected += " | ifd#140 code=0x10206";
  EXPECT_EQ(parsed.dump, expected);
}

// Components and paths beyond any inline buffer.
TEST(QueryParserAcceptTest, LongComponentsParse) {
  // At 10,000 units the name cannot fit a small fixed buffer, so a cut-off copy would show up in
  // the comparisons of name, text and path below.
  const std::u16string long_name(10000, u'a');
  {
    const std::u16string path = u"/$(XMP)/dc:" + long_name;
    CmxPtr<CmxPathBlockList_i> list;
    CmxQueryParser parser;
    ASSERT_HR(MX_S_OK, parser.Parse(path.c_str(), list.Put(), kJpeg));
    // Root, app1 and xmp come first, which puts the long name at index 3.
    ASSERT_EQ(list->GetCount(), 4u);
    BlockInfo_i* block = list->GetAt(3);
    EXPECT_EQ(Text(block->GetName()), long_name);
    EXPECT_EQ(Text(block->GetText()), u"dc:" + long_name);
    EXPECT_EQ(Text(list->GetText()), path);
  }
  {
    // A 10,000-unit value in braces and a 10,000-unit qualifier.
    const std::u16string path =
        u"ifd/{uint=" + std::u16string(9990, u'0') + u"17}/xmp/{'" + long_name + u"'}";
    CmxPtr<CmxPathBlockList_i> list;
    CmxQueryParser parser;
    ASSERT_HR(MX_S_OK, parser.Parse(path.c_str(), list.Put(), kTiff));
    // This path has no leading "/", so there is no root block: index 0 is ifd, 1 the braced
    // number, 2 xmp and 3 the qualifier.
    ASSERT_EQ(list->GetCount(), 4u);
    // The value is 9,990 zeros followed by 17. A leading zero without a lower-case "x" after it
    // selects octal, so the result is 1 * 8 + 7 = 15. It also shows that the number of digits is
    // not limited, only the value.
    EXPECT_EQ(list->GetAt(1)->GetCode(), 15u);  // octal 17
    EXPECT_EQ(Text(list->GetAt(3)->GetQualifier()), long_name);
  }
  {
    // 2,000 components, so the expanded path is far beyond its inline room.
    std::u16string path;
    // The first "/" gives the root block and the others only separate components, so 2,000 repeats
    // make 2,001 blocks.
    for (int i = 0; i < 2000; ++i) path += u"/ifd";
    const Parsed parsed = ParseAndDump(path.c_str(), kTiff);
    ASSERT_HR(MX_S_OK, parsed.result);
    // Compares lengths and not contents, which keeps a failure message short. The root line takes
    // 43 characters and each ifd block 23, so the expected size is 43 + 2000 * 23 = 46043.
    EXPECT_EQ(parsed.dump.size(),
              std::string("root=0x101 fmt=0x301 | ifd#120 code=0x10200").size() +
                  2000 * std::string(" | ifd#140 code=0x10206").size());
  }
}

// ---------------------------------------------------------------------------
// Rejected paths.

struct RejectedCase {
  const char16_t* path;
  uint32_t format;
  // The exact code is compared, not just failure, so a change in the order of the parser's checks
  // can alter a row's result even when the path is still rejected.
  int32_t code;
};

// Macros are expanded before components are read, so a bad macro is reported ahead of other
// faults. Equal indexes are found by value and need not be neighbours: in "ifd[3][1][0x3]" the
// last one repeats the first. The sign test works on the value in its declared type and on its low
// 32 bits: "{char=0xff}" is -1 as a signed byte, and "{uint=0xFFFFFFFF}" is refused although its
// type is unsigned. "{uchar=256}" is one past the type's range and is a number error instead.
const RejectedCase kRejected[] = {
    // Numbers that cannot be converted.
    {u"{int=12z}", kTiff, MX_E_QUERY_BADNUMBER},
    {u"{uchar=256}", kTiff, MX_E_QUERY_BADNUMBER},
    {u"{uint=0X10}", kTiff, MX_E_QUERY_BADNUMBER},  // upper-case X reads as octal
    {u"[1x]ifd", kTiff, MX_E_QUERY_BADNUMBER},
    {u"ifd[z]", kTiff, MX_E_QUERY_BADNUMBER},
    {u"@[2=1],ifd", kTiff, MX_E_QUERY_BADNUMBER},
    {u"@[2:1x],ifd", kTiff, MX_E_QUERY_BADNUMBER},  // "x" not second after a lone "0"
    {u"@[2:00x1],ifd", kTiff, MX_E_QUERY_BADNUMBER},
    {u"@[2:0x],ifd", kTiff, MX_E_QUERY_BADNUMBER},
    {u"@[:1],ifd", kTiff, MX_E_QUERY_BADNUMBER},
    // Macros.
    {u"$(EXIF", kJpeg, MX_E_QUERY_BADMACRO},
    {u"$(EXIF)", kNoMacros, MX_E_QUERY_NOMACROTABLE},
    {u"ifd/$(EXIF)", 0x0901, MX_E_QUERY_NOMACROTABLE},
    {u"$(NOSUCH)", kJpeg, MX_E_QUERY_UNKNOWNMACRO},
    {u"$(exif)", kJpeg, MX_E_QUERY_UNKNOWNMACRO},
    {u"$(BMPHDR)", kJpeg, MX_E_QUERY_UNKNOWNMACRO},  // another family's macro
    {u"$a(b)", kJpeg, MX_E_QUERY_UNKNOWNMACRO},
    // Syntax.
    {u"@[2:1],", kTiff, MX_E_QUERY_SYNTAX},  // nothing left to parse
    {u"ifd//exif", kTiff, MX_E_QUERY_SYNTAX},
    {u"//", kTiff, MX_E_QUERY_SYNTAX},
    {u"{float=1}", kTiff, MX_E_QUERY_SYNTAX},
    {u"{uint}", kTiff, MX_E_QUERY_SYNTAX},
    {u"{uint=}", kTiff, MX_E_QUERY_SYNTAX},
    {u"{ uint=1}", kTiff, MX_E_QUERY_SYNTAX},
    {u"{'x'}", kTiff, MX_E_QUERY_SYNTAX},  // quoted braces outside XMP
    {u"$(XMP)/<xmpalt>[1]dc:rights", kJpeg, MX_E_QUERY_SYNTAX},
    {u"$(XMP)/[1]dc:rights", kJpeg, MX_E_QUERY_SYNTAX},
    {u"$(XMP)/<xmpseq>dc:creator{int=1}", kJpeg, MX_E_QUERY_SYNTAX},
    {u"<exif>", kTiff, MX_E_QUERY_SYNTAX},  // ends after the keyword
    {u"[1]", kTiff, MX_E_QUERY_SYNTAX},
    {u"ifd[1", kTiff, MX_E_QUERY_SYNTAX},
    {u"{uint=1", kTiff, MX_E_QUERY_SYNTAX},
    {u"<exif", kTiff, MX_E_QUERY_SYNTAX},
    {u"ifd(", kTiff, MX_E_QUERY_SYNTAX},
    {u"ifd]", kTiff, MX_E_QUERY_SYNTAX},
    {u")ifd", kTiff, MX_E_QUERY_SYNTAX},
    {u"ifd[1]x", kTiff, MX_E_QUERY_SYNTAX},
    {u"{uint=1}x", kTiff, MX_E_QUERY_SYNTAX},
    {u"[1][2]ifd", kTiff, MX_E_QUERY_SYNTAX},
    {u"<exif><gps>", kTiff, MX_E_QUERY_SYNTAX},
    {u"$ifd(x", kTiff, MX_E_QUERY_SYNTAX},
    {u"$a(b)c[", kNoMacros, MX_E_QUERY_UNKNOWNNAME},  // the name after the macro is looked up
    // Indexes and selectors.
    {u"[*]ifd", kTiff, MX_E_QUERY_BADINDEX},
    {u"[-1]ifd", kTiff, MX_E_QUERY_BADINDEX},
    {u"[]ifd", kTiff, MX_E_QUERY_BADINDEX},
    {u"{}", kTiff, MX_E_QUERY_BADINDEX},
    {u"ifd[]", kTiff, MX_E_QUERY_BADINDEX},
    {u"ifd[-1]", kTiff, MX_E_QUERY_BADINDEX},
    {u"{uint=0x8298}[*][1]", kTiff, MX_E_QUERY_BADINDEX},
    {u"{uint=0x8298}[1][*]", kTiff, MX_E_QUERY_BADINDEX},
    {u"ifd['a']", kTiff, MX_E_QUERY_BADINDEX},  // quoted selector on a tag block
    {u"$(XMP)/<xmpalt>dc:title[2]", kJpeg, MX_E_QUERY_BADINDEX},
    {u"$(XMP)/dc:title[2]", kJpeg, MX_E_QUERY_BADINDEX},
    {u"$(XMP)/<xmpstruct>dc:s[*]", kJpeg, MX_E_QUERY_BADINDEX},
    {u"$(XMP)/<xmpalt>dc:title['en'b']", kJpeg, MX_E_QUERY_BADINDEX},  // early quote
    {u"$(XMP)/<xmpalt>dc:title['en]", kJpeg, MX_E_QUERY_BADINDEX},     // no closing quote
    {u"$(XMP)/<xmpalt>dc:title['en\"]", kJpeg, MX_E_QUERY_BADINDEX},   // other kind of quote
    {u"$(XMP)/<xmpalt>dc:title[']", kJpeg, MX_E_QUERY_BADINDEX},
    {u"$(XMP)/<xmpalt>dc:title['en']['de']", kJpeg, MX_E_QUERY_BADINDEX},
    {u"$(XMP)/<xmpbag>dc:s[1]['a']", kJpeg, MX_E_QUERY_BADINDEX},
    {u"meta/ilst['a:b'][1]", kNoMacros, MX_E_QUERY_BADINDEX},
    {u"$(XMP)/<xmpbag>dc:s[*][*]", kJpeg, MX_E_QUERY_BADINDEX},
    {u"$(XMP)/{''}", kJpeg, MX_E_QUERY_BADINDEX},  // an item qualifier must not be empty
    // The same index twice.
    {u"{uint=0x8298}[1][1]", kTiff, MX_E_QUERY_DUPINDEX},
    {u"ifd[3][1][0x3]", kTiff, MX_E_QUERY_DUPINDEX},
    // XMP names.
    {u"$(XMP)/-dc:x", kJpeg, MX_E_QUERY_BADNAME},
    {u"$(XMP)/.dc", kJpeg, MX_E_QUERY_BADNAME},
    {u"$(XMP)/dc:.x", kJpeg, MX_E_QUERY_BADNAME},
    {u"$(XMP)/dc:-x", kJpeg, MX_E_QUERY_BADNAME},
    {u"$(XMP)/dc:ti tle", kJpeg, MX_E_QUERY_BADNAME},
    {u"$(XMP)/dc:a:b", kJpeg, MX_E_QUERY_BADNAME},  // only one ":"
    {u"$(XMP)/dc:t\u00e9", kJpeg, MX_E_QUERY_BADNAME},
    {u"$(XMP)/dc:", kJpeg, MX_E_QUERY_BADNAME},  // no local name
    {u"$(XMP)/a$b", kJpeg, MX_E_QUERY_BADNAME},  // "$" restarts the name
    // Names outside the current table.
    {u"nosuch", kTiff, MX_E_QUERY_UNKNOWNNAME},
    {u"IFD", kTiff, MX_E_QUERY_UNKNOWNNAME},
    {u"app13/ifd", kJpeg, MX_E_QUERY_UNKNOWNNAME},
    {u"ifd", 0x0901, MX_E_QUERY_UNKNOWNNAME},  // family 9 starts in the container table
    {u"<bmpprop>ifd", kTiff, MX_E_QUERY_UNKNOWNNAME},
    {u"ifd$x", kTiff, MX_E_QUERY_UNKNOWNNAME},
    // Item-list pairs.
    {u"meta/ilst['a']", kNoMacros, MX_E_QUERY_BADPAIRS},
    {u"meta/ilst['a:b:c']", kNoMacros, MX_E_QUERY_BADPAIRS},
    {u"meta/ilst['a:b,']", kNoMacros, MX_E_QUERY_BADPAIRS},
    {u"meta/ilst['a,b']", kNoMacros, MX_E_QUERY_BADPAIRS},
    {u"meta/ilst['a:\"b']", kNoMacros, MX_E_QUERY_BADPAIRS},
    // Negative braced values.
    {u"{short=-1}", kTiff, MX_E_QUERY_NEGATIVEVALUE},
    {u"{char=0xff}", kTiff, MX_E_QUERY_NEGATIVEVALUE},
    {u"{int=0x80000000}", kTiff, MX_E_QUERY_NEGATIVEVALUE},
    {u"{uint=0xFFFFFFFF}", kTiff, MX_E_QUERY_NEGATIVEVALUE},
    {u"{longlong=-1}", kTiff, MX_E_QUERY_NEGATIVEVALUE},
    {u"$(XMP)/{int=-2}", kJpeg, MX_E_QUERY_NEGATIVEVALUE},
    // Option prefix and options.
    {u"@[2:1]/$(EXIF)", kTiff, MX_E_QUERY_BADOPTIONS},  // no comma after "]"
    {u"@[2:1,ifd", kTiff, MX_E_QUERY_BADOPTIONS},       // no "]"
    {u"@[2],ifd", kTiff, MX_E_QUERY_BADOPTIONS},
    {u"@[2:1,],ifd", kTiff, MX_E_QUERY_BADOPTIONS},
    {u"@[2:1:3],ifd", kTiff, MX_E_QUERY_BADOPTIONS},
    {u"@[0:1],ifd", kTiff, MX_E_QUERY_ZEROKEY},
    {u"@[2:1,0x0:5],ifd", kTiff, MX_E_QUERY_ZEROKEY},
    // Empty text.
    {u"", kTiff, MX_E_INVALIDARG},
};

TEST(QueryParserRejectTest, GivesTheExpectedCode) {
  for (const RejectedCase& c : kRejected) {
    SCOPED_TRACE(Narrow(c.path));
    const Parsed parsed = ParseAndDump(c.path, c.format);
    EXPECT_HR(c.code, parsed.result);
    // The list was empty before the parse, so this proves that no block, option, format or root
    // kind stays behind. Whether a list that already had contents is emptied or kept depends on
    // where the parse fails; the state tests below cover that.
    EXPECT_EQ(parsed.dump, "root=0x0 fmt=0x0");
  }
}

TEST(QueryParserRejectTest, MoreThanTwentyMacroReplacementsFail) {
  std::u16string path;
  // One replacement more than the twenty that still parse in TwentyMacroReplacementsParse.
  for (int i = 0; i < 21; ++i) path += u"/$(IFD)";
  EXPECT_HR(MX_E_QUERY_MACRODEPTH, ParseAndDump(path.c_str(), kTiff).result);
  // The limit counts replacements, not nesting: 7 x "$(IIM-HASH)" needs 21.
  std::u16string nested;
  // Each "$(IIM-HASH)" takes three replacements, because its expansion contains further macros.
  // Six would use 18 and stay within the limit; the seventh brings the total to 21.
  for (int i = 0; i < 7; ++i) nested += u"/$(IIM-HASH)";
  EXPECT_HR(MX_E_QUERY_MACRODEPTH, ParseAndDump(nested.c_str(), kTiff).result);
}

TEST(QueryParserRejectTest, NullArguments) {
  CmxQueryParser parser;
  CmxPtr<CmxPathBlockList_i> list = NewList();
  EXPECT_HR(MX_E_POINTER, parser.ParseInto(nullptr, list.get(), kTiff));
  EXPECT_HR(MX_E_INVALIDARG, parser.ParseInto(u"ifd", nullptr, kTiff));
  // With both arguments null the path's code wins, so the path is checked before the list.
  EXPECT_HR(MX_E_POINTER, parser.ParseInto(nullptr, nullptr, kTiff));
  // A borrowed copy of the pointer; the reference stays with the smart pointer above. It starts
  // out non-null so that a null found after a failed Parse() must have been written by the parser.
  CmxPathBlockList_i* out = list.get();
  EXPECT_HR(MX_E_POINTER, parser.Parse(nullptr, &out, kTiff));
  // A null out is reported after the parse, and the list made for it goes.
  EXPECT_HR(MX_E_POINTER, parser.Parse(u"ifd", nullptr, kTiff));
  EXPECT_HR(MX_E_INVALIDARG, parser.Parse(u"", &out, kTiff));
  EXPECT_EQ(out, nullptr);
  // Set again because the previous call left it null, and a null check after the next call would
  // otherwise prove nothing.
  out = list.get();
  // A single trailing "/" is accepted, but here an empty component stands between the two slashes.
  // This failure comes while components are being read, later than the empty-path failure above,
  // and must clear the out pointer as well.
  EXPECT_HR(MX_E_QUERY_SYNTAX, parser.Parse(u"ifd//", &out, kTiff));
  EXPECT_EQ(out, nullptr);
}

TEST(QueryParserRejectTest, IteratorViewIsNoBuildingList) {
  CmxPtr<CmxPathBlockList_i> list = NewList();
  CmxQueryParser parser;
  ASSERT_HR(MX_S_OK, parser.ParseInto(u"ifd/exif", list.get(), kTiff));
  CmxPtr<CmxPathBlockList_i> view;
  // The view is itself a CmxPathBlockList_i, so the compiler accepts it as a target. Only at run
  // time does ParseInto() find that it lacks the interface needed for building.
  ASSERT_HR(MX_S_OK, list->CreateIterator(view.Put()));
  EXPECT_HR(MX_E_NOINTERFACE, parser.ParseInto(u"ifd", view.get(), kTiff));
  // The list behind the view must keep its ifd and exif blocks, so the refusal has to come before
  // anything is cleared.
  EXPECT_EQ(list->GetCount(), 2u);
}

// ---------------------------------------------------------------------------
// What a failed parse leaves behind.

TEST(QueryParserStateTest, FailureInAComponentEmptiesTheList) {
  // These faults are found only after the parser has begun to rewrite the list. The second path
  // fails when two blocks are already in, and the last two fail on the content of a well-formed
  // option prefix, so bad option pairs empty the list just as bad components do.
  const char16_t* failing[] = {u"ifd//exif", u"ifd/exif/nosuch", u"@[2=1],ifd", u"@[0:1],ifd"};
  for (const char16_t* path : failing) {
    SCOPED_TRACE(Narrow(path));
    CmxPtr<CmxPathBlockList_i> list = NewList();
    CmxQueryParser parser;
    // Fills the list with an option, a text, a format and six blocks, so that every part the
    // failed parse should reset starts out different from its empty state.
    ASSERT_HR(MX_S_OK, parser.ParseInto(u"@[2:1],/$(EXIF)/{uint=0x8298}", list.get(), kJpeg));
    // Moves the cursor off 0; without this the position check below would pass even if the parser
    // never reset it.
    ASSERT_TRUE(list->MoveTo(3));
    EXPECT_TRUE(CMX_FAILED(parser.ParseInto(path, list.get(), kTiff)));
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(list->GetPosition(), 0u);
    EXPECT_EQ(Text(list->GetText()), u"");
    EXPECT_EQ(DumpBlockList(list.get()), "root=0x0 fmt=0x0");
  }
}

TEST(QueryParserStateTest, FailureBeforeTheComponentsLeavesTheListAsItWas) {
  // These faults are found before the list is touched: an option prefix with no "]" or no comma
  // after it, an unknown or unclosed macro, a format without macros, and a path with nothing after
  // its options. Moving the clearing step ahead of these checks in the parser would break this
  // test.
  const struct {
    const char16_t* path;
    uint32_t format;
  } failing[] = {{u"@[2:1/ifd", kJpeg}, {u"@[2:1]ifd", kJpeg},       {u"$(NOSUCH)", kJpeg},
                 {u"$(EXIF", kJpeg},    {u"ifd/$(EXIF)", kNoMacros}, {u"@[2:1],", kJpeg}};
  for (const auto& [path, format] : failing) {
    SCOPED_TRACE(Narrow(path));
    CmxPtr<CmxPathBlockList_i> list = NewList();
    CmxQueryParser parser;
    ASSERT_HR(MX_S_OK, parser.ParseInto(u"@[2:1],/$(EXIF)/{uint=0x8298}", list.get(), kJpeg));
    // Taken with texts, so the comparison after the failed parse covers the stored path and block
    // texts as well as codes, options and format.
    const std::string before = DumpBlockList(list.get(), kDumpTexts);
    ASSERT_TRUE(list->MoveTo(3));
    EXPECT_TRUE(CMX_FAILED(parser.ParseInto(path, list.get(), format)));
    EXPECT_EQ(DumpBlockList(list.get(), kDumpTexts), before);
    // The dump above runs between the parse and this check, so the test relies on DumpBlockList()
    // leaving the cursor in place as well.
    EXPECT_EQ(list->GetPosition(), 3u);
  }
}

TEST(QueryParserStateTest, ParserAndListAreReusable) {
  CmxPtr<CmxPathBlockList_i> list = NewList();
  CmxQueryParser parser;
  // A parse that ends in the XMP table, one that fails inside it, then a
  // path that must start in the structure table again.
  ASSERT_HR(MX_S_OK, parser.ParseInto(u"/$(XMP)/dc:title", list.get(), kJpeg));
  EXPECT_EQ(list->GetRootKind(), CMX_ROOT_XMP);
  EXPECT_HR(MX_E_QUERY_BADNAME, parser.ParseInto(u"/$(XMP)/-x", list.get(), kJpeg));
  // Sets option 2 and longer contents on purpose. The next parse has no option prefix, so anything
  // that survives into it would show in the dump or in the option lookup at the end.
  ASSERT_HR(MX_S_OK, parser.ParseInto(u"@[2:1],/$(EXIF)/{uint=0x8298}", list.get(), kTiff));
  ASSERT_HR(MX_S_OK, parser.ParseInto(u"ifd", list.get(), kTiff));
  // "ifd" is a name of the structure table and not an XMP step, so getting block 140 shows that
  // the table reached by the earlier XMP paths was not carried over. The full dump also shows that
  // the earlier blocks, text and option are gone.
  EXPECT_EQ(DumpBlockList(list.get(), kDumpTexts),
            "root=0x101 fmt=0x301 text=\"ifd\" | ifd#140 code=0x10206 text=\"ifd\"");
  uint32_t value = 0;
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->GetOption(2, &value));
}

// ---------------------------------------------------------------------------
// Faults of the list the parser fills: a list that cannot make or take a
// block, and blocks whose check fails.

class FailingValidateBlock final : public mxCOMNs::BlockInfoEx {
 public:
  // The status is what Validate() will return. The parser reports -1 as out of memory and -2 as an
  // unexpected error, as the cases of the fault test show.
  explicit FailingValidateBlock(int32_t status) : status_(status) {}
  int32_t GetKind() override { return CMX_BLOCK_IFD; }
  int32_t Validate() override { return status_; }

 private:
  // Being private, the destructor rules out instances on the stack and a plain delete from outside
  // the class. Blocks have to be made with new and end through their reference count.
  ~FailingValidateBlock() override = default;
  int32_t status_;
};

// Delegates to a real list; the building operations can be made to fail.
class FaultyList final : public CmxPathBlockListInternal_i {
 public:
  // Each fault strikes at the second block, when the list holds one, so the parser must also undo
  // work already done. kNone delegates everything and proves that the wrapper itself does not
  // disturb a parse.
  enum Fault { kNone, kNoBlock, kRefuseAppend, kValidateNoMemory, kValidateFails };

  // Uses EXPECT_HR because a fatal gtest assertion cannot be used in a constructor. If creation
  // fails, the delegating methods have no list to call.
  explicit FaultyList(Fault fault) : fault_(fault) {
    EXPECT_HR(MX_S_OK, mxCOMNs::CreatePathBlockList(inner_.Put()));
  }

  // Answers with this object and does not forward to the inner list. Forwarding would hand the
  // parser the real list, and the overridden Append() and CreateBlock() would never be called.
  int32_t QueryInterface(const CmxIID* iid, void** out) override {
    if (*iid == IID_CmxPathBlockListInternal_i || *iid == IID_CmxPathBlockList_i ||
        *iid == IID_CmxUnknown_i) {
      *out = static_cast<CmxPathBlockListInternal_i*>(this);
      // The caller receives a counted reference and has to release it; the reference check in the
      // test depends on this pairing.
      AddRef();
      return MX_S_OK;
    }
    *out = nullptr;
    return MX_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++references_; }
  // Does not delete at zero, because the test keeps the object on its stack. The count is there
  // only to be compared with its starting value.
  uint32_t Release() override { return --references_; }
  int32_t Reserve(uint32_t count) override { return inner_->Reserve(count); }
  int32_t Compact() override { return inner_->Compact(); }
  int32_t Clear() override { return inner_->Clear(); }
  int32_t CopyFrom(CmxPathBlockList_i* source) override { return inner_->CopyFrom(source); }
  int32_t Clone(CmxPathBlockList_i** out, bool empty) override { return inner_->Clone(out, empty); }
  int32_t CreateIterator(CmxPathBlockList_i** out) override { return inner_->CreateIterator(out); }
  bool MoveFirst() override { return inner_->MoveFirst(); }
  bool MoveEnd() override { return inner_->MoveEnd(); }
  BlockInfo_i* Next() override { return inner_->Next(); }
  BlockInfo_i* Current() override { return inner_->Current(); }
  BlockInfo_i* Previous() override { return inner_->Previous(); }
  uint32_t GetCount() override { return inner_->GetCount(); }
  bool HasBlocks() override { return inner_->HasBlocks(); }
  bool MoveTo(uint32_t position) override { return inner_->MoveTo(position); }
  uint32_t GetPosition() override { return inner_->GetPosition(); }
  BlockInfo_i* GetAt(uint32_t position) override { return inner_->GetAt(position); }
  int32_t GetRootKind() override { return inner_->GetRootKind(); }
  int32_t GetOption(uint32_t key, uint32_t* value) override {
    return inner_->GetOption(key, value);
  }
  const char16_t* GetText() override { return inner_->GetText(); }
  uint32_t GetFormat() override { return inner_->GetFormat(); }
  int32_t Append(BlockInfo_i* block) override {
    // The second block is refused, so that one block is already in the list.
    if (fault_ == kRefuseAppend && inner_->GetCount() == 1) return MX_E_OUTOFMEMORY;
    return inner_->Append(block);
  }
  BlockInfo_i* CreateBlock(int32_t kind) override {
    // The count is read before the new block is appended, so 1 means that the second block is
    // being made. For "ifd/exif/gps" that is exif, with ifd already in the list.
    if (inner_->GetCount() == 1) {
      if (fault_ == kNoBlock) return nullptr;
      if (fault_ == kValidateNoMemory) return new FailingValidateBlock(-1);
      if (fault_ == kValidateFails) return new FailingValidateBlock(-2);
    }
    return inner_->CreateBlock(kind);
  }
  int32_t CopyOptionsTo(CmxPathBlockListInternal_i* target) override {
    return inner_->CopyOptionsTo(target);
  }
  int32_t SetText(const char16_t* text) override { return inner_->SetText(text); }
  int32_t SetFormat(uint32_t format_code) override { return inner_->SetFormat(format_code); }
  int32_t SetOption(uint32_t key, uint32_t value) override { return inner_->SetOption(key, value); }
  int32_t RemoveOption(uint32_t key) override { return inner_->RemoveOption(key); }
  int32_t ClearOptions() override { return inner_->ClearOptions(); }

  uint32_t references() const { return references_; }

 private:
  Fault fault_;
  // Starts at 1 for the test that owns the object, so a balanced parse brings it back to 1.
  uint32_t references_ = 1;
  CmxPtr<CmxPathBlockListInternal_i> inner_;
};

TEST(QueryParserFaultTest, ListFaultsGiveTheirCodesAndLeaveNothing) {
  struct {
    FaultyList::Fault fault;
    int32_t code;
  } const cases[] = {
      {FaultyList::kNone, MX_S_OK},
      {FaultyList::kNoBlock, MX_E_OUTOFMEMORY},
      {FaultyList::kRefuseAppend, MX_E_OUTOFMEMORY},
      {FaultyList::kValidateNoMemory, MX_E_OUTOFMEMORY},
      {FaultyList::kValidateFails, MX_E_UNEXPECTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    // A new list for each case, since the fault is fixed at construction and the count of blocks
    // decides when it strikes.
    FaultyList list(c.fault);
    CmxQueryParser parser;
    EXPECT_HR(c.code, parser.ParseInto(u"ifd/exif/gps", &list, kTiff));
    // The successful case holds ifd, exif and gps. In the others ifd was already appended when the
    // fault struck, so 0 shows that the parser removed it again.
    EXPECT_EQ(list.GetCount(), c.code == MX_S_OK ? 3u : 0u);
    EXPECT_EQ(list.GetPosition(), 0u);
    // A higher count would mean that the parser kept a reference, and a lower one that it released
    // more than it took. Either would do harm with a list that deletes itself at zero.
    EXPECT_EQ(list.references(), 1u);
  }
}

}  // namespace
