// SPDX-License-Identifier: MIT
// Lookups of the path vocabulary and its one-time, thread-safe creation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "concord/concord.h"
#include "query/path_vocabulary_tables.h"
#include "query/quick_lookup_table.h"
#include "runtime/global_registry.h"
#include "support/result_assert.h"

namespace {

using mxCOMNs::KeywordRow;
using mxCOMNs::MacroIndex;
using mxCOMNs::MacroRow;
using mxCOMNs::NameTableRow;
using mxCOMNs::QuickLookUpTable;
using mxCOMNs::TableIndex;

// The test texts are ASCII, so this is enough for failure messages.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Every test reaches the one shared vocabulary through Get, so whichever test runs first is the
// one that creates it. The check is an EXPECT because gtest's fatal assertions compile only in
// functions that return void.
const QuickLookUpTable& Vocabulary() {
  const QuickLookUpTable* vocabulary = nullptr;
  EXPECT_HR(MX_S_OK, QuickLookUpTable::Get(&vocabulary));
  return *vocabulary;
}

// Maps a table to the index that the finders search. A table without an index is recorded as a
// failure here and the null is still returned; the finders answer null for a null index, so the
// calling test goes on instead of crashing.
const TableIndex* IndexOf(const NameTableRow* table) {
  const TableIndex* index = Vocabulary().FindTableIndex(table);
  EXPECT_NE(index, nullptr);
  return index;
}

// Repeated calls must hand out the same object, and Instance, which only reads the current
// pointer, must agree with Get. The last check goes through GetVocabulary, which reports the
// outcome without handing out a pointer.
TEST(VocabularyTest, GetCreatesOnceAndReportsNullOut) {
  EXPECT_HR(MX_E_POINTER, QuickLookUpTable::Get(nullptr));
  const QuickLookUpTable* first = nullptr;
  const QuickLookUpTable* second = nullptr;
  ASSERT_HR(MX_S_OK, QuickLookUpTable::Get(&first));
  ASSERT_HR(MX_S_OK, QuickLookUpTable::Get(&second));
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, QuickLookUpTable::Instance());
  EXPECT_TRUE(first->registered());
  EXPECT_HR(MX_S_OK, mxCOMNs::GetVocabulary());
}

TEST(VocabularyTest, EveryListedTableHasItsIndex) {
  const QuickLookUpTable& vocabulary = Vocabulary();
  for (const mxCOMNs::TableListEntry& entry : mxCOMNs::kTableList) {
    const TableIndex* index = vocabulary.FindTableIndex(entry.table);
    // Fatal, because the next line dereferences the index.
    ASSERT_NE(index, nullptr);
    // The index remembers the table it was built from. Comparing addresses catches an index filed
    // under the wrong table, which a null check alone would let through.
    EXPECT_EQ(index->table(), entry.table);
  }
  // Only a table's first row identifies it.
  EXPECT_EQ(vocabulary.FindTableIndex(mxCOMNs::kStructureTable + 1), nullptr);
  EXPECT_EQ(vocabulary.FindTableIndex(nullptr), nullptr);
}

// The expected content of one row, found by table and name.
struct NameCase {
  const NameTableRow* table;
  const char16_t* name;
  // An id is not tied to one table or one code: 145 belongs to "xmp", "XMP_" and "optionalxmp",
  // whose codes are 0x02BC, 0x584D505F and 0xF6.
  uint32_t id;
  // A code means something only together with its table: 0x10500 is "sof" in the structure table
  // and "type" in the multi-picture table.
  uint32_t code;
  // The table the row leads on to, or null if it leads to none. It may be the row's own table, as
  // with "app1", which points back to the structure table.
  const NameTableRow* child;
};

TEST(VocabularyTest, FindByNameInEveryTable) {
  using namespace mxCOMNs;
  // The rows cover names at the start, in the middle and at the end of runs, names shared by
  // several tables, and names in mixed case such as "UuidData", which must be spelled exactly as
  // stored.
  const NameCase cases[] = {
      {kStructureTable, u"", 120, 0x10200, nullptr},  // the root row
      {kStructureTable, u"soi", 50, 0xFFD8, nullptr},
      {kStructureTable, u"app0", 80, 0xFFE0, kJfifTable},
      {kStructureTable, u"app1", 81, 0xFFE1, kStructureTable},
      {kStructureTable, u"app7", 87, 0xFFE7, nullptr},  // inside the app2..app12 run
      {kStructureTable, u"app13", 93, 0xFFED, kIrbTable},
      {kStructureTable, u"app15", 95, 0xFFEF, nullptr},
      {kStructureTable, u"exif", 141, 0x8769, nullptr},
      {kStructureTable, u"iptc", 146, 0x83BB, kStructureTable},
      {kStructureTable, u"xmp", 145, 0x02BC, kXmpTable},
      {kStructureTable, u"mpf", 150, 0x10204, kMultiPictureTable},
      {kStructureTable, u"optionaldata", 122, 0x10202, kOptionalDataTable},
      {kStructureTable, u"bmpheader", 170, 0x10170, kBmpHeaderTable},
      {kStructureTable, u"sof", 300, 0x10500, kFrameHeaderTable},
      {kStructureTable, u"moov", 350, 0x6D6F6F76, kMovieTable},
      {kStructureTable, u"meta", 363, 0x6D657461, kMetaTable},
      {kStructureTable, u"uuid", 400, 0x75756964, nullptr},
      {kStructureTable, u"unknown", 0, 0x10600, nullptr},  // identifier 0 is a real row
      {kBmpHeaderTable, u"filetype", 171, 0x10171, nullptr},
      {kBmpHeaderTable, u"height", 320, 0x10179, nullptr},  // code does not follow the id
      {kBmpHeaderTable, u"width", 321, 0x10178, nullptr},
      {kJfifTable, u"x-resolution", 162, 0x10302, nullptr},
      {kJfifTable, u"image", 123, 0x10203, kStructureTable},
      {kIrbTable, u"irb", 148, 0x10400, nullptr},
      {kIrbTable, u"iim", 200, 0x0404, kStructureTable},
      {kFrameHeaderTable, u"height", 320, 0x10179, nullptr},
      {kFrameHeaderTable, u"subsampling", 303, 0x10503, nullptr},
      {kMovieTable, u"XMP_", 145, 0x584D505F, kXmpTable},
      {kMovieTable, u"meta", 363, 0x6D657461, kMetaTable},
      {kMovieTable, u"UuidData", 401, 0x10800, nullptr},
      {kMovieTable, u"Additional_notes", 421, 0x1080E, nullptr},
      {kMetaTable, u"ilst", 384, 0x696C7374, nullptr},
      {kMetaTable, u"ItemStruct", 390, 0x10700, nullptr},
      {kOptionalDataTable, u"optionalxmp", 145, 0xF6, kXmpTable},
      {kMultiPictureTable, u"mpentry", 470, 0xB002, nullptr},
      {kMultiPictureTable, u"type", 471, 0x10500, nullptr},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    const NameTableRow* row = QuickLookUpTable::FindByName(IndexOf(c.table), c.name);
    // A fatal check ends the whole test, not just this row, so the cases after a missing name are
    // not tried. It is needed because the lines below read through the pointer.
    ASSERT_NE(row, nullptr);
    // Wrapping the stored name in a view compares the text; two bare pointers would be compared by
    // address.
    EXPECT_EQ(std::u16string_view(row->name), c.name);
    EXPECT_EQ(row->id, c.id);
    EXPECT_EQ(row->code, c.code);
    // Child tables are compared by address, since a table is identified by the pointer to its
    // first row.
    EXPECT_EQ(row->child, c.child);
  }
}

TEST(VocabularyTest, FindByNameMisses) {
  using namespace mxCOMNs;
  struct Miss {
    const NameTableRow* table;
    // A view rather than a pointer, so that a case can carry its own length. The five-unit "app1"
    // plus NUL would shrink to "app1" as a plain pointer and then be found.
    std::u16string_view name;
  };
  const Miss misses[] = {
      {kStructureTable, u"APP1"},  // no case folding
      {kStructureTable, u"app"},   // a prefix of several names
      {kStructureTable, u"app16"},
      {kStructureTable, u" app1"},                           // no trimming
      {kStructureTable, std::u16string_view(u"app1\0", 5)},  // the NUL is part of the text
      {kStructureTable, u"zzz"},                             // after the last name
      {kStructureTable, u"iim"},                             // only in the IRB table
      {kBmpHeaderTable, u"exif"},
      {kJfifTable, u""},       // the root row belongs to the structure table only
      {kMovieTable, u"name"},  // "Name" here, "name" in the meta table
      {kXmpTable, u"xmp"},
      {kCameraPropertyTable, u""},
      {kContainerTable, u"moov"},
  };
  for (const Miss& m : misses) {
    SCOPED_TRACE(Narrow(m.name));
    // A null index would also produce a null row and look like a correct miss. IndexOf checks the
    // index itself, so a table that lost its index still fails here.
    EXPECT_EQ(QuickLookUpTable::FindByName(IndexOf(m.table), m.name), nullptr);
  }
  // The name exists in the structure table, so only the null index can explain the null answer.
  EXPECT_EQ(QuickLookUpTable::FindByName(nullptr, u"app1"), nullptr);
}

TEST(VocabularyTest, FindByCode) {
  using namespace mxCOMNs;
  struct CodeCase {
    const NameTableRow* table;
    uint32_t code;
    const char16_t* name;  // null: no row
  };
  // The same code is tried in more than one table: 0x10500 finds "type" among the multi-picture
  // rows but nothing among the frame header rows, which shows that the search stays inside the
  // given index.
  const CodeCase cases[] = {
      {kStructureTable, 0x8769, u"exif"},
      {kStructureTable, 0x8298, nullptr},  // a tag, not a structure
      {kStructureTable, 0x10200, u""},
      {kStructureTable, 0xFFD8, u"soi"},
      {kStructureTable, 0x66747970, u"ftyp"},
      {kStructureTable, 0, nullptr},  // the terminating row is not indexed
      {kBmpHeaderTable, 0x10178, u"width"},
      {kBmpHeaderTable, 0x10179, u"height"},
      {kJfifTable, 0x10203, u"image"},
      {kIrbTable, 0x0404, u"iim"},
      {kFrameHeaderTable, 0x10501, u"bitpersample"},
      {kFrameHeaderTable, 0x10500, nullptr},
      {kMovieTable, 0x1080E, u"Additional_notes"},
      {kMetaTable, 0x10700, u"ItemStruct"},
      {kOptionalDataTable, 0xF6, u"optionalxmp"},
      {kMultiPictureTable, 0x10500, u"type"},
      {kMultiPictureTable, 0xFFFFFFFF, nullptr},
      {kXmpTable, 0x02BC, nullptr},
  };
  for (const CodeCase& c : cases) {
    // Codes are printed in hex to match the way they are written in the table above.
    SCOPED_TRACE(::testing::Message() << std::hex << c.code);
    const NameTableRow* row = QuickLookUpTable::FindByCode(IndexOf(c.table), c.code);
    // A null name means that no row is expected. It differs from the empty name, which is what the
    // root row 0x10200 really has, so the two must not be merged into one test for emptiness.
    if (c.name == nullptr) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(std::u16string_view(row->name), c.name);
    }
  }
  EXPECT_EQ(QuickLookUpTable::FindByCode(nullptr, 0x8769), nullptr);
}

// This search is narrower than the one by name. Ids 141 and 0 belong to the real rows "exif" and
// "unknown", yet both must come back as null because those rows have no child table.
TEST(VocabularyTest, FindChildByIdSeesOnlyRowsWithAChild) {
  using namespace mxCOMNs;
  struct IdCase {
    const NameTableRow* table;
    uint32_t id;
    const char16_t* name;  // null: no row
    const NameTableRow* child;
  };
  // Id 145 gives three different rows depending on the table: "xmp", "XMP_" and "optionalxmp". All
  // three lead to the XMP table, while the bitmap header table has no such id.
  const IdCase cases[] = {
      {kStructureTable, 145, u"xmp", kXmpTable},
      {kStructureTable, 141, nullptr, nullptr},  // "exif" has no child table
      {kStructureTable, 81, u"app1", kStructureTable},
      {kStructureTable, 123, u"image", kStructureTable},
      {kStructureTable, 363, u"meta", kMetaTable},
      {kStructureTable, 0, nullptr, nullptr},
      {kJfifTable, 123, u"image", kStructureTable},
      {kIrbTable, 200, u"iim", kStructureTable},
      {kMovieTable, 145, u"XMP_", kXmpTable},
      {kMovieTable, 350, nullptr, nullptr},  // "moov" has no child inside the movie table
      {kMetaTable, 384, nullptr, nullptr},
      {kOptionalDataTable, 145, u"optionalxmp", kXmpTable},
      {kBmpHeaderTable, 145, nullptr, nullptr},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.id);
    const NameTableRow* row = QuickLookUpTable::FindChildById(IndexOf(c.table), c.id);
    if (c.name == nullptr) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(std::u16string_view(row->name), c.name);
      EXPECT_EQ(row->child, c.child);
    }
  }
  EXPECT_EQ(QuickLookUpTable::FindChildById(nullptr, 145), nullptr);
}

// A keyword must match in full and in case: "xmp" and "xmpalt" are both found, but "xmpal", which
// lies between them, is not.
TEST(VocabularyTest, FindKeyword) {
  using namespace mxCOMNs;
  struct KeywordCase {
    std::u16string_view name;
    // Needed as a separate flag, because a null table and an id of 0 are both legal values in rows
    // that are found, such as "iptc" (null, 146) and "bmpprop" (a table, 0).
    bool found;
    const NameTableRow* table;
    uint32_t id;
  };
  // Found rows come in three shapes: table and id ("xmpalt"), id alone ("meta"), and table alone
  // ("metaprop"). Two keywords may share an id, as "iptc" and "iim" do with 146.
  const KeywordCase cases[] = {
      {u"xmpalt", true, kXmpTable, 5502},
      {u"xmpstruct", true, kXmpTable, 5505},
      {u"xmpprop", true, kXmpTable, 5501},
      {u"xmp", true, nullptr, 145},  // a prefix of the XMP keywords
      {u"iptc", true, nullptr, 146},
      {u"iim", true, nullptr, 146},
      {u"meta", true, nullptr, 363},
      {u"bmpprop", true, kBmpHeaderTable, 0},
      {u"app13prop", true, kIrbTable, 0},
      {u"metaprop", true, kMetaTable, 0},
      {u"XMPALT", false, nullptr, 0},
      {u"xmpal", false, nullptr, 0},
      {u"app1", false, nullptr, 0},  // a name, not a keyword
      {u"", false, nullptr, 0},
  };
  const QuickLookUpTable& vocabulary = Vocabulary();
  for (const KeywordCase& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    // Keywords are asked of the vocabulary as a whole, with no table index, unlike names and
    // codes.
    const KeywordRow* row = vocabulary.FindKeyword(c.name);
    if (!c.found) {
      EXPECT_EQ(row, nullptr);
      // Leaves this case only; the checks below would read through a null row.
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::u16string_view(row->name), c.name);
    EXPECT_EQ(row->table, c.table);
    EXPECT_EQ(row->id, c.id);
  }
}

TEST(VocabularyTest, FindMacroTableChoosesTheFamily) {
  using namespace mxCOMNs;
  struct FamilyCase {
    uint32_t format_code;
    const MacroRow* macros;
  };
  // The low byte does not change the choice: 0x0201 and 0x02ff give the same JPEG table, and
  // 0x0301 and 0x03ff the same TIFF table.
  const FamilyCase cases[] = {
      {0x0201, kJpegMacroTable},
      {0x02ff, kJpegMacroTable},
      {0x0301, kTiffMacroTable},
      {0x03ff, kTiffMacroTable},
      {0x0501, kBmpMacroTable},
      {0x0401, nullptr},
      {0, nullptr},  // would match the all-zero end row if it were not the end
  };
  const QuickLookUpTable& vocabulary = Vocabulary();
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.format_code);
    // The family is looked up in two ways, straight to the macro rows and through the index built
    // over them. Both must agree, or a macro would be searched in a different family from the one
    // the format code names.
    EXPECT_EQ(QuickLookUpTable::FindMacroTable(c.format_code), c.macros);
    const MacroIndex* index = vocabulary.FindMacroIndexForFormat(c.format_code);
    if (c.macros == nullptr) {
      EXPECT_EQ(index, nullptr);
    } else {
      ASSERT_NE(index, nullptr);
      EXPECT_EQ(index->macros(), c.macros);
    }
  }
  EXPECT_EQ(vocabulary.FindMacroIndex(nullptr), nullptr);
}

TEST(VocabularyTest, FindMacroPerFamily) {
  struct MacroCase {
    uint32_t format_code;
    std::u16string_view name;
    const char16_t* expansion;  // null: no such macro in the family
  };
  // FindMacro returns the stored text and does not expand it further. For JPEG, "IPTC" gives
  // "$(IIM)", which gives "$(IRB)/iim", which gives "app13/irb/iim" once "IRB" is replaced. The
  // same name can differ by family: "IFD" is "app1/tiff/ifd" for JPEG and plain "ifd" for TIFF.
  const MacroCase cases[] = {
      {0x0201, u"IPTC", u"$(IIM)"},  // names another macro of the same table
      {0x0201, u"IIM", u"$(IRB)/iim"},
      {0x0201, u"IRB", u"app13/irb"},
      {0x0201, u"IFD", u"app1/tiff/ifd"},
      {0x0201, u"IIM-HASH", u"app13/{int=1061}"},
      {0x0201, u"1stIFD", u"app1/tiff/[1]ifd"},
      {0x0201, u"MODELNAME", u"$(IFD)/{uint=272}"},
      {0x0201, u"exif", nullptr},
      {0x0201, u"BMPHDR", nullptr},
      {0x0301, u"IFD", u"ifd"},
      {0x0301, u"IPTC", u"$(IFD)/iptc"},
      {0x0301, u"IIM-HASH", u"$(PSIR)/{int=1061}"},
      {0x0301, u"3rdIFD", u"[3]ifd"},
      {0x0301, u"IRB", nullptr},  // JPEG only
      {0x0301, u"IIM", nullptr},
      {0x0501, u"BMPHDR", u"bmpheader"},
      {0x0501, u"BMPCORE", u"$(BMPHDR)/bmpcoreheader"},
      {0x0501, u"BMPINFO", u"$(BMPHDR)/bmpinfoheader"},
      {0x0501, u"EXIF", nullptr},
      {0x0501, u"", nullptr},
  };
  const QuickLookUpTable& vocabulary = Vocabulary();
  for (const MacroCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.format_code << " " << Narrow(c.name));
    // A missing index would also answer null, but each format code used here has rows that must be
    // found, so a lost family cannot pass as a set of misses.
    const MacroRow* row =
        QuickLookUpTable::FindMacro(vocabulary.FindMacroIndexForFormat(c.format_code), c.name);
    if (c.expansion == nullptr) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(std::u16string_view(row->expansion), c.expansion);
    }
  }
  EXPECT_EQ(QuickLookUpTable::FindMacro(nullptr, u"IFD"), nullptr);
}

// A macro used inside an expansion must exist in the same family, or every
// path through it would fail to expand.
TEST(VocabularyTest, ExpansionsNameOnlyMacrosOfTheirFamily) {
  const QuickLookUpTable& vocabulary = Vocabulary();
  for (const mxCOMNs::FormatDescriptorRow& descriptor : mxCOMNs::kFormatDescriptorTable) {
    // Formats without macros have nothing to check, and a null table could not be walked below.
    if (descriptor.macros == nullptr) continue;
    const MacroIndex* index = vocabulary.FindMacroIndex(descriptor.macros);
    ASSERT_NE(index, nullptr);
    // The macro rows carry no count; a row with a null name ends them.
    for (size_t i = 0; descriptor.macros[i].name != nullptr; ++i) {
      std::u16string_view expansion = descriptor.macros[i].expansion;
      // One expansion may hold several references, so the search resumes just past each "$(". Only
      // direct references are checked, which is enough for chains: "IIM" is checked at the "IPTC"
      // row, and "IRB" when the loop reaches "IIM".
      for (size_t at = expansion.find(u"$("); at != expansion.npos;
           at = expansion.find(u"$(", at + 2)) {
        const size_t close = expansion.find(u')', at);
        // Without a closing bracket the length computed below would be meaningless, so the test
        // stops here.
        ASSERT_NE(close, expansion.npos) << Narrow(expansion);
        // For "$(IFD)/{uint=272}", at is 0 and close is 5, so 3 units are taken from position 2:
        // "IFD".
        std::u16string_view name = expansion.substr(at + 2, close - at - 2);
        EXPECT_NE(QuickLookUpTable::FindMacro(index, name), nullptr)
            << Narrow(descriptor.macros[i].name) << " uses " << Narrow(name);
      }
    }
  }
}

TEST(VocabularyTest, FindTypeName) {
  // The order matters: a name's position is the member value expected below, from "char" at 0
  // through "int" at 4 to "ulonglong" at 9.
  const char16_t* const names[] = {u"char", u"uchar", u"short", u"ushort",   u"int",
                                   u"uint", u"long",  u"ulong", u"longlong", u"ulonglong"};
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(Narrow(names[i]));
    const mxCOMNs::TypeNameRow* row = QuickLookUpTable::FindTypeName(names[i]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(static_cast<size_t>(row->member), i);
  }
  // The misses cover an unlisted type, a wrong case, a prefix of "int", a trailing blank and empty
  // text.
  for (std::u16string_view miss : {u"float", u"Int", u"in", u"uint ", u""}) {
    EXPECT_EQ(QuickLookUpTable::FindTypeName(miss), nullptr) << Narrow(miss);
  }
}

// Several threads asking at once get one vocabulary, registered once. Each
// round also races a fresh slot, so the creation path itself is contended even
// when the process-wide vocabulary already exists. What the rounds create
// stays registered and is terminated at unload.
TEST(VocabularyTest, ConcurrentFirstCallsCreateAndRegisterOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 4;
  const size_t registered_before = mxCOMNs::RegisteredGlobalObjectCount();
  // Read before any thread starts, since the first round creates the shared vocabulary if no
  // earlier test has. The final count depends on it.
  const bool global_existed = QuickLookUpTable::Instance() != nullptr;

  for (int round = 0; round < kRounds; ++round) {
    std::atomic<QuickLookUpTable*> slot{nullptr};
    std::latch start(kThreads);
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed. The starting -1 stands for a call that has not reported yet.
    std::vector<int32_t> get_results(kThreads, -1), slot_results(kThreads, -1);
    std::vector<const QuickLookUpTable*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is copied; a reference would follow the loop variable as it changes.
      threads.emplace_back([&, t] {
        // Holds every thread until all four have arrived, so that the calls below overlap as much
        // as possible.
        start.arrive_and_wait();
        get_results[t] = QuickLookUpTable::Get(&seen[t]);
        slot_results[t] = QuickLookUpTable::CreateOnce(&slot);
      });
    }
    // After the joins the threads' writes can be read without further synchronisation.
    for (std::thread& thread : threads) thread.join();

    ASSERT_NE(slot.load(), nullptr);
    EXPECT_TRUE(slot.load()->registered());
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_HR(MX_S_OK, get_results[t]);
      // Threads that lose the race must report success too, not just the one whose object ends up
      // in the slot.
      EXPECT_HR(MX_S_OK, slot_results[t]);
      EXPECT_EQ(seen[t], QuickLookUpTable::Instance());
    }
    // A raced slot is a complete vocabulary.
    EXPECT_NE(QuickLookUpTable::FindByName(slot.load()->FindTableIndex(mxCOMNs::kStructureTable),
                                           u"app1"),
              nullptr);
  }
  EXPECT_NE(QuickLookUpTable::Instance(), nullptr);
  // Each round adds one object for its own slot, however many threads raced for it. That makes 4
  // in total, or 5 when the shared vocabulary was also created here.
  EXPECT_EQ(mxCOMNs::RegisteredGlobalObjectCount() - registered_before,
            static_cast<size_t>(kRounds + (global_existed ? 0 : 1)));
}

}  // namespace
