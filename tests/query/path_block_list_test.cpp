// SPDX-License-Identifier: MIT
// The block list, its views and the debug dump, through the
// interfaces the parser, the store and the conditions use.
#include "query/path_block_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "query/block_info.h"
#include "query/path_block_dump.h"
#include "query/path_block_list_internal.h"
#include "query/path_block_list_view.h"
#include "runtime/com_ptr.h"
#include "support/result_assert.h"

namespace {

using mxCOMNs::CmxPtr;
using mxCOMNs::DumpBlockList;

// The factory fills the slot that list.Put() exposes, so its reference belongs to the returned
// CmxPtr and no test has to release the list by hand.
CmxPtr<CmxPathBlockListInternal_i> NewList() {
  CmxPtr<CmxPathBlockListInternal_i> list;
  EXPECT_HR(MX_S_OK, mxCOMNs::CreatePathBlockList(list.Put()));
  return list;
}

// Creates a block, gives it its identifier and appends it, in that order, because Append works out
// the list's root kind from the identifier the block carries at that moment. The returned pointer
// is borrowed: after a successful Append the list owns the block, so callers set further fields
// through it but must not release it.
BlockInfo_i* AppendBlock(CmxPathBlockListInternal_i* list, int32_t kind, int32_t id) {
  BlockInfo_i* block = list->CreateBlock(kind);
  EXPECT_NE(block, nullptr);
  if (block == nullptr) return nullptr;
  block->SetId(id);
  if (CMX_FAILED(list->Append(block))) {
    ADD_FAILURE() << "Append failed";
    // A block that was not appended still belongs to the caller, so it is released here or it
    // would leak.
    block->Release();
    return nullptr;
  }
  return block;
}

// Builds a list whose positions follow the order of the ids. Every block gets the IFD kind, even
// for ids such as 145 or 350 that select another root, because the root rule looks only at ids.
CmxPtr<CmxPathBlockListInternal_i> ListOfIds(std::initializer_list<int32_t> ids) {
  CmxPtr<CmxPathBlockListInternal_i> list = NewList();
  for (int32_t id : ids) AppendBlock(list.get(), CMX_BLOCK_IFD, id);
  return list;
}

// Takes the reading interface, so it accepts the list itself as well as another view. The caller
// owns the view, which in turn holds a reference on its list.
CmxPtr<CmxPathBlockList_i> ViewOf(CmxPathBlockList_i* list) {
  CmxPtr<CmxPathBlockList_i> view;
  EXPECT_HR(MX_S_OK, list->CreateIterator(view.Put()));
  return view;
}

// The list of every kind with every field set, as a parse of an item-list
// and XMP path might leave it.
CmxPtr<CmxPathBlockListInternal_i> RichList() {
  CmxPtr<CmxPathBlockListInternal_i> list = NewList();
  // The ids decide the root kind as they arrive: 120 sets none, 140 gives 0x101, and 5502 turns
  // that into 0x201, which the later blocks leave alone. Changing these ids or their order also
  // changes the root in kRichDump.
  BlockInfo_i* root = AppendBlock(list.get(), CMX_BLOCK_IFD, 120);
  root->SetCode(0x10200);
  root->SetText(u"");
  BlockInfo_i* ifd = AppendBlock(list.get(), CMX_BLOCK_IFD, 140);
  ifd->SetCode(0x10206);
  ifd->SetLeadingIndex(1);
  // The all-ones index is the wildcard: the dump prints it as *, so this block shows idx=[*,2],
  // matching the [*][2] in its text. The leading index is kept apart and shows as lead=1.
  ifd->AddIndex(0xFFFFFFFF);
  ifd->AddIndex(2);
  ifd->SetText(u"[1]ifd[*][2]");
  BlockInfo_i* xmp = AppendBlock(list.get(), CMX_BLOCK_XMP, 5502);
  xmp->SetPrefix(u"dc");
  xmp->SetName(u"rights");
  xmp->SetQualifier(u"x-default");
  xmp->SetText(u"<xmpalt>dc:rights['x-default']");
  BlockInfo_i* item = AppendBlock(list.get(), CMX_BLOCK_XMP, 0);
  item->SetCode(3);  // array item 3: id 5506
  BlockInfo_i* macro = AppendBlock(list.get(), CMX_BLOCK_MACRO, 10);
  macro->SetName(u"EXIF");
  BlockInfo_i* ilst = AppendBlock(list.get(), CMX_BLOCK_METAILST, 384);
  ilst->SetCode(0x696c7374);
  ilst->AddIndex(1);
  // The pairs are added with mdta first, yet the dump lists the pair with the empty first part
  // ahead of it, so the output does not follow insertion order. Keep the pairs in this order, or
  // the test no longer shows that.
  ilst->GetPrivateExtension(1)->AddPair(u"mdta", u"title");
  ilst->GetPrivateExtension(1)->AddPair(u"", u"e\u00e9");
  // Options go in as 5 then 2 and come out as {2:1,5:7}, which shows that the dump lists them by
  // ascending key.
  list->SetOption(5, 7);
  list->SetOption(2, 1);
  list->SetFormat(0x0201);
  list->SetText(u"@[2:1,5:7],/app1/[1]ifd");
  return list;
}

const char kRichDump[] =
    "root=0x201 fmt=0x201 opts={2:1,5:7} | ifd#120 code=0x10200 | "
    "ifd#140 lead=1 code=0x10206 idx=[*,2] | xmp#5502 name=dc:rights qual='x-default' | "
    "xmp#5506 idx=[3] | macro#10 macro=EXIF | ilst#384 code=0x696c7374 idx=[1] "
    "pairs={:e\\u{e9},mdta:title}";

TEST(PathBlockListTest, AnswersItsTwoInterfacesAsOneObject) {
  CmxPtr<CmxPathBlockListInternal_i> list = NewList();
  CmxPtr<CmxPathBlockList_i> reading;
  CmxPtr<CmxUnknown_i> root;
  ASSERT_HR(MX_S_OK, list->QueryInterface(&IID_CmxPathBlockList_i, reading.PutVoid()));
  ASSERT_HR(MX_S_OK, list->QueryInterface(&IID_CmxUnknown_i, root.PutVoid()));
  // Comparing the raw addresses proves that the three interfaces share one pointer on this object.
  // A view behaves differently: its interfaces sit at different addresses.
  EXPECT_EQ(static_cast<void*>(reading.get()), static_cast<void*>(list.get()));
  EXPECT_EQ(static_cast<void*>(root.get()), static_cast<void*>(list.get()));
  // Starting from a non-null value, its own address, makes the later null check meaningful: it
  // passes only if the refused QueryInterface cleared the output.
  void* other = &other;
  EXPECT_HR(MX_E_NOINTERFACE, list->QueryInterface(&IID_CmxPathBlockSafeIterater_i, &other));
  EXPECT_EQ(other, nullptr);
}

TEST(PathBlockListTest, NewListIsEmpty) {
  CmxPtr<CmxPathBlockListInternal_i> list = NewList();
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_FALSE(list->HasBlocks());
  EXPECT_EQ(list->GetRootKind(), 0);
  EXPECT_EQ(list->GetFormat(), 0u);
  EXPECT_EQ(std::u16string(list->GetText()), u"");
  // Kinds 0 and 5 are refused with a null block, not an error code, which is why AppendBlock
  // checks the result before using it.
  EXPECT_EQ(list->CreateBlock(0), nullptr);
  EXPECT_EQ(list->CreateBlock(5), nullptr);
}

// Cursor behaviour, shared by the list and its views except where noted.
class CursorTest : public ::testing::TestWithParam<bool> {
 protected:
  // The list itself, or a view of it when the parameter is set.
  CmxPathBlockList_i* Walker(CmxPathBlockListInternal_i* list) {
    // The returned pointer is borrowed in both cases. A view is parked in view_ so that it
    // outlives this call; a second call in the same test would replace it and leave the earlier
    // pointer without that owner.
    if (!GetParam()) return list;
    view_ = ViewOf(list);
    return view_.get();
  }
  CmxPtr<CmxPathBlockList_i> view_;
};

TEST_P(CursorTest, EmptyListHasNothingToVisit) {
  CmxPtr<CmxPathBlockListInternal_i> list = NewList();
  CmxPathBlockList_i* walker = Walker(list.get());
  EXPECT_EQ(walker->Next(), nullptr);
  EXPECT_EQ(walker->Current(), nullptr);
  EXPECT_EQ(walker->Previous(), nullptr);
  EXPECT_EQ(walker->GetPosition(), 0u);
  // Position 0 is not a valid MoveTo target when there are no blocks, even for the list itself,
  // although the cursor already stands there. MoveEnd does succeed and stays at 0.
  EXPECT_FALSE(walker->MoveTo(0));
  EXPECT_TRUE(walker->MoveEnd());
  EXPECT_EQ(walker->GetPosition(), 0u);
  EXPECT_EQ(walker->GetAt(0), nullptr);
}

// The cursor stands between blocks, at 0 to the count. Next returns the block at the cursor and
// then advances, Current returns the same block without moving, and Previous steps back first and
// then returns. So with three blocks, two Next calls leave position 2, where Current is blocks[2];
// a third reaches 3, and Previous from there gives blocks[2] again.
TEST_P(CursorTest, WalksThreeBlocksBothWays) {
  CmxPtr<CmxPathBlockListInternal_i> list = ListOfIds({120, 140, 141});
  CmxPathBlockList_i* walker = Walker(list.get());
  BlockInfo_i* blocks[] = {list->GetAt(0), list->GetAt(1), list->GetAt(2)};
  EXPECT_EQ(walker->GetAt(3), nullptr);
  EXPECT_EQ(walker->Current(), blocks[0]);
  EXPECT_EQ(walker->Next(), blocks[0]);
  EXPECT_EQ(walker->Next(), blocks[1]);
  EXPECT_EQ(walker->Current(), blocks[2]);
  EXPECT_EQ(walker->Next(), blocks[2]);
  EXPECT_EQ(walker->GetPosition(), 3u);
  // At the end Next returns null and must not advance, otherwise the following Previous would not
  // return the last block.
  EXPECT_EQ(walker->Next(), nullptr);
  EXPECT_EQ(walker->GetPosition(), 3u);
  EXPECT_EQ(walker->Previous(), blocks[2]);
  EXPECT_TRUE(walker->MoveEnd());
  EXPECT_EQ(walker->Previous(), blocks[2]);
  EXPECT_TRUE(walker->MoveFirst());
  EXPECT_EQ(walker->Previous(), nullptr);
  EXPECT_EQ(walker->GetPosition(), 0u);
  EXPECT_TRUE(walker->MoveTo(2));
  EXPECT_EQ(walker->Current(), blocks[2]);
  // A target beyond the count fails and leaves the cursor at 2, so callers can try a move without
  // saving the position first.
  EXPECT_FALSE(walker->MoveTo(4));
  EXPECT_EQ(walker->GetPosition(), 2u);
}

TEST_P(CursorTest, MoveToTheEndIsOnlyForTheListItself) {
  CmxPtr<CmxPathBlockListInternal_i> list = ListOfIds({120, 140, 141});
  CmxPathBlockList_i* walker = Walker(list.get());
  // Starting from 1 tells a refused move apart from one that rewinds: the view must still be at 1
  // afterwards. With three blocks, the list accepts 3 as its end position, where Current is null,
  // while a view reaches the end through MoveEnd instead.
  ASSERT_TRUE(walker->MoveTo(1));
  const bool is_view = GetParam();
  EXPECT_EQ(walker->MoveTo(3), !is_view);
  EXPECT_EQ(walker->GetPosition(), is_view ? 1u : 3u);
  EXPECT_EQ(walker->Current(), is_view ? list->GetAt(1) : nullptr);
}

// Each cursor test runs twice, with false as List and true as View, so a difference between the
// two must be spelled out in the test through GetParam.
INSTANTIATE_TEST_SUITE_P(ListAndView, CursorTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "View" : "List"; });

TEST(PathBlockListTest, AppendKeepsTheCursor) {
  CmxPtr<CmxPathBlockListInternal_i> list = ListOfIds({120});
  // With one block the end is position 1. Appending leaves the cursor there, so the new block
  // becomes the current one and a walk that had finished can go on with it.
  list->MoveEnd();
  AppendBlock(list.get(), CMX_BLOCK_IFD, 140);
  EXPECT_EQ(list->GetPosition(), 1u);
  EXPECT_EQ(list->Current(), list->GetAt(1));
  EXPECT_HR(MX_E_POINTER, list->Append(nullptr));
}

TEST(PathBlockViewTest, ViewsHaveTheirOwnCursors) {
  CmxPtr<CmxPathBlockListInternal_i> list = ListOfIds({120, 140, 141});
  CmxPtr<CmxPathBlockList_i> first = ViewOf(list.get());
  CmxPtr<CmxPathBlockList_i> second;
  // The second view is made from the first, not from the list, to show that a view of a view still
  // gets a cursor of its own. Afterwards the three cursors stand at 2, 0 and 3 over the same
  // blocks.
  ASSERT_HR(MX_S_OK, first->CreateIterator(second.Put()));
  first->Next();
  first->Next();
  list->MoveEnd();
  EXPECT_EQ(first->GetPosition(), 2u);
  EXPECT_EQ(second->GetPosition(), 0u);
  EXPECT_EQ(second->Current(), list->GetAt(0));
  EXPECT_EQ(list->GetPosition(), 3u);
}

// Changing a list under a view is a caller error, but the view must not
// read past the blocks that are left.
TEST(PathBlockViewTest, ViewOfAListClearedUnderItSeesNothing) {
  CmxPtr<CmxPathBlockListInternal_i> list = ListOfIds({120, 140, 141});
  CmxPtr<CmxPathBlockList_i> view = ViewOf(list.get());
  // Puts the view at 3 so that Clear leaves its position beyond the end. The view must then read
  // as position 0, not 3, and once a block is appended it finds that block as current at index 0.
  view->MoveEnd();
  list->Clear();
  EXPECT_EQ(view->Current(), nullptr);
  EXPECT_EQ(view->Next(), nullptr);
  EXPECT_EQ(view->Previous(), nullptr);
  EXPECT_EQ(view->GetPosition(), 0u);
  AppendBlock(list.get(), CMX_BLOCK_IFD, 145);
  EXPECT_EQ(view->Current(), list->GetAt(0));
}

TEST(PathBlockViewTest, PassesReadsToTheListAndRefusesChanges) {
  CmxPtr<CmxPathBlockListInternal_i> list = RichList();
  CmxPtr<CmxPathBlockList_i> view = ViewOf(list.get());
  EXPECT_EQ(view->GetCount(), list->GetCount());
  EXPECT_TRUE(view->HasBlocks());
  EXPECT_EQ(view->GetRootKind(), list->GetRootKind());
  EXPECT_EQ(view->GetFormat(), 0x0201u);
  EXPECT_EQ(view->GetText(), list->GetText());
  uint32_t value = 0;
  EXPECT_HR(MX_S_OK, view->GetOption(5, &value));
  EXPECT_EQ(value, 7u);
  EXPECT_HR(MX_E_POINTER, view->GetOption(5, nullptr));

  // The dump is taken with texts so that the comparison after the refused calls also covers the
  // list text and the block texts, which the plain dump leaves out.
  const std::string before = DumpBlockList(list.get(), mxCOMNs::kDumpTexts);
  EXPECT_HR(MX_E_NOTSUPPORTED, view->Clear());
  EXPECT_HR(MX_E_NOTSUPPORTED, view->Reserve(100));
  EXPECT_HR(MX_E_NOTSUPPORTED, view->Compact());
  CmxPtr<CmxPathBlockListInternal_i> other = ListOfIds({145});
  EXPECT_HR(MX_E_NOTSUPPORTED, view->CopyFrom(other.get()));
  CmxPtr<CmxPathBlockList_i> clone;
  // The refusal also covers Clone, although cloning would not alter the viewed list; the output
  // pointer stays null.
  EXPECT_HR(MX_E_NOTSUPPORTED, view->Clone(clone.Put(), false));
  EXPECT_EQ(clone.get(), nullptr);
  EXPECT_EQ(DumpBlockList(list.get(), mxCOMNs::kDumpTexts), before);
  EXPECT_EQ(list->GetCount(), 6u);
}

TEST(PathBlockViewTest, InterfacesAndLifetime) {
  CmxPtr<CmxPathBlockListInternal_i> list = ListOfIds({120, 140});
  CmxPtr<CmxPathBlockList_i> view = ViewOf(list.get());
  EXPECT_NE(static_cast<void*>(view.get()), static_cast<void*>(list.get()));
  EXPECT_HR(MX_E_POINTER, list->CreateIterator(nullptr));

  CmxPtr<CmxPathBlockSafeIterater_i> iterator;
  CmxPtr<CmxUnknown_i> root;
  ASSERT_HR(MX_S_OK, view->QueryInterface(&IID_CmxPathBlockSafeIterater_i, iterator.PutVoid()));
  ASSERT_HR(MX_S_OK, view->QueryInterface(&IID_CmxUnknown_i, root.PutVoid()));
  // A view has two interfaces at different addresses, and its CmxUnknown_i is the iterator's one.
  // Code that wants to know whether two pointers mean the same view must compare their
  // CmxUnknown_i pointers, not the interface pointers. The round trip through the iterator does
  // return the original view pointer.
  EXPECT_NE(static_cast<void*>(iterator.get()), static_cast<void*>(view.get()));
  EXPECT_EQ(static_cast<void*>(root.get()), static_cast<void*>(iterator.get()));
  CmxPtr<CmxPathBlockList_i> view_again;
  ASSERT_HR(MX_S_OK, iterator->QueryInterface(&IID_CmxPathBlockList_i, view_again.PutVoid()));
  EXPECT_EQ(view_again.get(), view.get());
  // A view offers no way to build.
  void* builder = &builder;
  EXPECT_HR(MX_E_NOINTERFACE, view->QueryInterface(&IID_CmxPathBlockListInternal_i, &builder));
  EXPECT_EQ(builder, nullptr);

  CmxPtr<CmxPathBlockList_i> viewed;
  // GetList returns the list underneath with a reference of its own, which the lifetime check
  // below has to drop as well.
  ASSERT_HR(MX_S_OK, iterator->GetList(viewed.Put()));
  EXPECT_EQ(static_cast<void*>(viewed.get()), static_cast<void*>(list.get()));
  EXPECT_HR(MX_E_POINTER, iterator->GetList(nullptr));
  CmxPtr<CmxPathBlockList_i> sibling;
  ASSERT_HR(MX_S_OK, iterator->CreateIterator(sibling.Put()));
  EXPECT_NE(sibling.get(), view.get());
  EXPECT_HR(MX_E_POINTER, iterator->CreateIterator(nullptr));

  // The view keeps its list alive after every other holder let go.
  BlockInfo_i* second = list->GetAt(1);
  viewed.Reset();
  list.Reset();
  EXPECT_EQ(view->GetCount(), 2u);
  EXPECT_EQ(view->GetAt(1), second);
}

// A view made for a store of another code of the list's family reports
// that code, and so does every view made from it; the list keeps its own.
TEST(PathBlockViewTest, MayReportAnotherCodeOfTheFamily) {
  CmxPtr<CmxPathBlockListInternal_i> list = ListOfIds({120, 140});
  ASSERT_HR(MX_S_OK, list->SetFormat(0x0201));
  CmxPtr<CmxPathBlockList_i> view;
  // The third argument replaces the format code for this view only. 0x0201 and 0x02a7 share the
  // high byte 0x02; count and blocks still come from the list, so GetAt returns the very same
  // block.
  ASSERT_HR(MX_S_OK, mxCOMNs::CreatePathBlockListView(list.get(), view.Put(), 0x02a7));
  EXPECT_EQ(view->GetFormat(), 0x02a7u);
  EXPECT_EQ(list->GetFormat(), 0x0201u);
  EXPECT_EQ(view->GetCount(), 2u);
  EXPECT_EQ(view->GetAt(1), list->GetAt(1));
  CmxPtr<CmxPathBlockList_i> again;
  ASSERT_HR(MX_S_OK, view->CreateIterator(again.Put()));
  EXPECT_EQ(again->GetFormat(), 0x02a7u);
  EXPECT_EQ(ViewOf(list.get())->GetFormat(), 0x0201u);
  // The view pointer held an object before this call, so finding it empty afterwards shows that a
  // failed creation leaves no old view behind.
  EXPECT_HR(MX_E_POINTER, mxCOMNs::CreatePathBlockListView(nullptr, view.Put(), 0x02a7));
  EXPECT_EQ(view.get(), nullptr);
}

// One sequence of ids and the root kind expected after the last one, with 0 for no root. The name
// becomes part of the test name, so it must be unique and made only of letters, digits and
// underscores.
struct RootKindCase {
  const char* what;
  std::vector<int32_t> ids;
  int32_t root_kind;
};

class RootKindTest : public ::testing::TestWithParam<RootKindCase> {};

TEST_P(RootKindTest, AppendSetsTheRootKind) {
  CmxPtr<CmxPathBlockListInternal_i> list = NewList();
  for (int32_t id : GetParam().ids) {
    // The rule reads identifiers only, whatever the kind of block.
    const int32_t kind = id >= 5501 && id <= 5507 ? CMX_BLOCK_XMP : CMX_BLOCK_IFD;
    AppendBlock(list.get(), kind, id);
  }
  EXPECT_EQ(list->GetRootKind(), GetParam().root_kind);
}

// Some roots are provisional and a later id may replace them: 140 gives 0x101, 141 then gives
// 0x102, 143 gives 0x103, and another 140 goes back to 0x101. The movie root 0x801 gives way in
// the same manner. Others hold once set: after 145 the root stays 0x201 whatever 140 says, and
// 142, 146, 147 and 258 likewise keep theirs. The low and high rows pin range ends, and the last
// row packs their outside neighbours into one list that must still give 0.
const RootKindCase kRootKindCases[] = {
    {"exif_jpeg", {120, 81, 121, 140, 141, 0}, 0x102},
    {"exif_short", {81, 140, 141}, 0x102},
    {"ifd", {120, 140}, 0x101},
    {"xmp_is_final", {145, 140}, 0x201},
    {"iptc_tiff", {120, 140, 146, 0}, 0x301},
    {"iptc_jpeg", {120, 93, 148, 200, 0}, 0x301},
    {"makernote", {140, 141, 143}, 0x103},
    {"makernote_then_ifd", {143, 140}, 0x101},
    {"gps_is_final", {142, 141}, 0x104},
    {"movie_then_xmp", {350, 370, 145}, 0x201},
    {"movie_then_ifd", {390, 140}, 0x101},
    {"exif_then_psir", {141, 147, 140}, 0x401},
    {"iptc_then_xmp", {146, 145}, 0x301},
    // 5501 (plain property) and 5507 (qualified item) leave the root alone.
    {"xmp_property_only", {5501, 5507}, 0},
    {"xmp_alt", {5502}, 0x201},
    {"xmp_array_item", {5506}, 0x201},
    {"jfif_range", {160, 165}, 0x501},
    {"bmp_low", {170}, 0x601},
    {"bmp_high", {188}, 0x601},
    {"frame_low", {300}, 0x701},
    {"frame_high", {303}, 0x701},
    {"movie_low", {350}, 0x801},
    {"camera_low", {250}, 0x901},
    {"camera_high", {258, 140}, 0x901},
    {"just_outside_every_range", {159, 166, 169, 189, 249, 259, 299, 304, 349, 391, 144}, 0},
};

INSTANTIATE_TEST_SUITE_P(Sequences, RootKindTest, ::testing::ValuesIn(kRootKindCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(PathBlockListTest, ClearEmptiesEverythingAndResetsTheRootKind) {
  CmxPtr<CmxPathBlockListInternal_i> list = RichList();
  // Moves the cursor off the start so that the check for position 0 shows Clear rewinding it.
  list->MoveTo(3);
  EXPECT_HR(MX_S_OK, list->Clear());
  // With the texts flag the list text is printed even when empty, while options and blocks
  // disappear from the dump when there are none.
  EXPECT_EQ(DumpBlockList(list.get(), mxCOMNs::kDumpTexts), "root=0x0 fmt=0x0 text=\"\"");
  EXPECT_EQ(list->GetPosition(), 0u);
  uint32_t count = 0;
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->GetOption(0, &count));
  // Built again as an XMP path, cleared, then as an Exif path.
  AppendBlock(list.get(), CMX_BLOCK_IFD, 145);
  ASSERT_EQ(list->GetRootKind(), 0x201);
  list->Clear();
  for (int32_t id : {120, 140, 141}) AppendBlock(list.get(), CMX_BLOCK_IFD, id);
  EXPECT_EQ(list->GetRootKind(), 0x102);
}

// Changing the reserved space must not show in the contents: the count, the order and the block
// fields stay the same through both calls.
TEST(PathBlockListTest, ReserveAndCompact) {
  CmxPtr<CmxPathBlockListInternal_i> list = ListOfIds({120, 140});
  EXPECT_HR(MX_S_OK, list->Reserve(64));
  EXPECT_HR(MX_S_OK, list->Compact());
  EXPECT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->GetAt(1)->GetId(), 140);
}

TEST(PathBlockListTest, TextAndFormat) {
  CmxPtr<CmxPathBlockListInternal_i> list = NewList();
  EXPECT_HR(MX_S_OK, list->SetText(u"/$(EXIF)/{uint=0x8298}"));
  // A null text is refused before anything changes, so the earlier text is still there for the
  // next check.
  EXPECT_HR(MX_E_POINTER, list->SetText(nullptr));
  EXPECT_EQ(std::u16string(list->GetText()), u"/$(EXIF)/{uint=0x8298}");
  EXPECT_HR(MX_S_OK, list->SetFormat(0x0301));
  EXPECT_EQ(list->GetFormat(), 0x0301u);
}

// Key 0 is not an option but a read-only count of the options. With no options it answers
// MX_E_QUERY_NOOPTION, not a count of 0, and a failed read leaves the output alone, here at 99.
TEST(PathOptionsTest, SetOptionKeepsTheFirstValue) {
  CmxPtr<CmxPathBlockListInternal_i> list = NewList();
  uint32_t value = 99;
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->GetOption(2, &value));
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->GetOption(0, &value));
  EXPECT_EQ(value, 99u);
  EXPECT_HR(MX_S_OK, list->SetOption(2, 1));
  // Setting a key again reports success but keeps the old value, so a caller cannot learn from the
  // result that its value was dropped. To change a value, remove the key first.
  EXPECT_HR(MX_S_OK, list->SetOption(2, 0));
  EXPECT_HR(MX_S_OK, list->GetOption(2, &value));
  EXPECT_EQ(value, 1u);
  EXPECT_HR(MX_S_OK, list->GetOption(0, &value));
  EXPECT_EQ(value, 1u);
  EXPECT_HR(MX_E_QUERY_ZEROKEY, list->SetOption(0, 5));
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->GetOption(3, &value));
  EXPECT_HR(MX_E_POINTER, list->GetOption(2, nullptr));
  // The largest key and value are ordinary data here, unlike the index list of a block, where
  // 0xFFFFFFFF means the wildcard.
  EXPECT_HR(MX_S_OK, list->SetOption(0xFFFFFFFF, 0xFFFFFFFF));
  EXPECT_HR(MX_S_OK, list->GetOption(0xFFFFFFFF, &value));
  EXPECT_EQ(value, 0xFFFFFFFFu);
}

TEST(PathOptionsTest, RemoveAndClear) {
  CmxPtr<CmxPathBlockListInternal_i> list = NewList();
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->RemoveOption(2));
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->RemoveOption(0));
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->ClearOptions());
  list->SetOption(2, 1);
  list->SetOption(4, 8);
  // The answer for key 0 depends on the state: MX_E_QUERY_NOOPTION above while no option was ever
  // set, MX_E_NOTSUPPORTED now that there are some, since the count cannot be removed.
  EXPECT_HR(MX_E_NOTSUPPORTED, list->RemoveOption(0));
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->RemoveOption(3));
  EXPECT_HR(MX_S_OK, list->RemoveOption(2));
  uint32_t value = 0;
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->GetOption(2, &value));
  EXPECT_HR(MX_S_OK, list->GetOption(0, &value));
  // Two options were set and one removed, so the count under key 0 has dropped to 1.
  EXPECT_EQ(value, 1u);
  EXPECT_HR(MX_S_OK, list->ClearOptions());
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->GetOption(0, &value));
  // The emptied map still exists: clearing it again succeeds, removing does not.
  EXPECT_HR(MX_S_OK, list->ClearOptions());
  EXPECT_HR(MX_E_QUERY_NOOPTION, list->RemoveOption(4));
}

TEST(PathOptionsTest, CopyOptionsToInKeyOrder) {
  CmxPtr<CmxPathBlockListInternal_i> source = NewList();
  CmxPtr<CmxPathBlockListInternal_i> target = NewList();
  // Having nothing to copy is a success code, so a plain failure check lets it through; only a
  // null target is an error.
  EXPECT_HR(MX_S_NOOPTIONS, source->CopyOptionsTo(target.get()));
  EXPECT_HR(MX_E_POINTER, source->CopyOptionsTo(nullptr));
  source->SetOption(9, 3);
  source->SetOption(2, 1);
  source->RemoveOption(9);
  source->RemoveOption(2);
  EXPECT_HR(MX_S_NOOPTIONS, source->CopyOptionsTo(target.get()));  // none left
  source->SetOption(7, 70);
  source->SetOption(2, 1);
  target->SetOption(7, 1);  // the target's own value wins
  // The source holds 2:1 and 7:70 and the target 7:1. Key 2 is added and key 7 keeps the target's
  // 1, the same first-value rule that SetOption follows.
  EXPECT_HR(MX_S_OK, source->CopyOptionsTo(target.get()));
  EXPECT_EQ(DumpBlockList(target.get()), "root=0x0 fmt=0x0 opts={2:1,7:1}");
}

TEST(PathBlockCopyTest, CopyFromCopiesEveryFieldButTheBlockTexts) {
  CmxPtr<CmxPathBlockListInternal_i> source = RichList();
  // The id 146 gives the target root 0x301, which later ids cannot replace, so the expected 0x201
  // appears only if CopyFrom drops the old state before it copies.
  CmxPtr<CmxPathBlockListInternal_i> target = ListOfIds({146, 0});
  target->SetOption(11, 1);  // replaced, not merged
  source->MoveEnd();
  ASSERT_HR(MX_S_OK, target->CopyFrom(source.get()));
  // The plain dump omits texts, which is why it can match although the block texts are not copied.
  // The list text is copied, and both facts are checked separately below.
  EXPECT_EQ(DumpBlockList(target.get()), kRichDump);
  EXPECT_EQ(DumpBlockList(source.get()), kRichDump);
  EXPECT_EQ(std::u16string(target->GetText()), u"@[2:1,5:7],/app1/[1]ifd");
  EXPECT_EQ(target->GetPosition(), 0u);
  for (uint32_t i = 0; i < target->GetCount(); ++i) {
    EXPECT_EQ(std::u16string(target->GetAt(i)->GetText()), u"") << i;
    // The blocks must be new objects, so that a later change to one list cannot show up in the
    // other.
    EXPECT_NE(target->GetAt(i), source->GetAt(i));
  }
  // Copying must not use up or move the source's own cursor, which was placed at the end
  // beforehand.
  EXPECT_EQ(source->GetPosition(), source->GetCount());
}

TEST(PathBlockCopyTest, ItemListBlockWithoutPairsAtTheEnd) {
  CmxPtr<CmxPathBlockListInternal_i> source = ListOfIds({120, 350});
  // No index or pair is added, so the copy has to cope with an item-list block that has no pair
  // data; the dump then shows neither idx nor pairs. The root 0x801 comes from 350.
  AppendBlock(source.get(), CMX_BLOCK_METAILST, 384)->SetCode(0x696c7374);
  CmxPtr<CmxPathBlockListInternal_i> target = NewList();
  ASSERT_HR(MX_S_OK, target->CopyFrom(source.get()));
  EXPECT_EQ(DumpBlockList(target.get()),
            "root=0x801 fmt=0x0 | ifd#120 | ifd#350 | ilst#384 code=0x696c7374");
}

TEST(PathBlockCopyTest, ViewAsSourceFailsAndLeavesTheTargetEmpty) {
  CmxPtr<CmxPathBlockListInternal_i> source = RichList();
  CmxPtr<CmxPathBlockList_i> view = ViewOf(source.get());
  CmxPtr<CmxPathBlockListInternal_i> target = ListOfIds({120, 140});
  target->SetOption(2, 1);
  // CopyFrom needs the source's building interface, which a view does not offer. The target has
  // been cleared by then, so a failed copy costs it its blocks, options and root; callers who need
  // the old contents must keep them elsewhere.
  EXPECT_HR(MX_E_NOINTERFACE, target->CopyFrom(view.get()));
  EXPECT_EQ(DumpBlockList(target.get()), "root=0x0 fmt=0x0");
  EXPECT_EQ(DumpBlockList(source.get()), kRichDump);
}

TEST(PathBlockCopyTest, NullAndSelf) {
  CmxPtr<CmxPathBlockListInternal_i> list = RichList();
  EXPECT_HR(MX_E_POINTER, list->CopyFrom(nullptr));
  list->MoveEnd();
  // A list given directly as its own source is recognised and keeps its contents; only the cursor
  // goes back to 0. Clearing first, as for other sources, would destroy what is to be copied.
  EXPECT_HR(MX_S_OK, list->CopyFrom(list.get()));
  EXPECT_EQ(DumpBlockList(list.get()), kRichDump);
  EXPECT_EQ(list->GetPosition(), 0u);
  // Through a view of itself the list is no longer its own source: cleared
  // first, then refused.
  CmxPtr<CmxPathBlockList_i> view = ViewOf(list.get());
  EXPECT_HR(MX_E_NOINTERFACE, list->CopyFrom(view.get()));
  EXPECT_EQ(list->GetCount(), 0u);
}

TEST(PathBlockCopyTest, CloneCopiesOrStartsEmpty) {
  CmxPtr<CmxPathBlockListInternal_i> list = RichList();
  CmxPtr<CmxPathBlockList_i> copy;
  ASSERT_HR(MX_S_OK, list->Clone(copy.Put(), false));
  EXPECT_EQ(DumpBlockList(copy.get()), kRichDump);
  CmxPtr<CmxPathBlockListInternal_i> copy_builder;
  // Clone returns only the reading interface, but unlike a view the clone is a full list and also
  // answers the building one. Clearing it through that interface shows that nothing is shared with
  // the original.
  ASSERT_HR(MX_S_OK, copy->QueryInterface(&IID_CmxPathBlockListInternal_i, copy_builder.PutVoid()));
  copy_builder->Clear();
  EXPECT_EQ(DumpBlockList(list.get()), kRichDump);

  CmxPtr<CmxPathBlockList_i> empty;
  // With true as the second argument the clone takes nothing over: blocks, options, format and
  // root all start out empty.
  ASSERT_HR(MX_S_OK, list->Clone(empty.Put(), true));
  EXPECT_EQ(DumpBlockList(empty.get()), "root=0x0 fmt=0x0");
  EXPECT_HR(MX_E_POINTER, list->Clone(nullptr, false));
}

TEST(PathBlockDumpTest, TextsAndViews) {
  CmxPtr<CmxPathBlockListInternal_i> list = ListOfIds({120});
  list->GetAt(0)->SetText(u"a\\b\u00e9");
  list->SetText(u"/x");
  list->SetOption(2, 1);
  EXPECT_EQ(DumpBlockList(list.get(), mxCOMNs::kDumpTexts),
            "root=0x0 fmt=0x0 opts={2:1} text=\"/x\" | ifd#120 text=\"a\\\\b\\u{e9}\"");
  CmxPtr<CmxPathBlockList_i> view = ViewOf(list.get());
  // A view is dumped through the same reading interface and gives the same output as its list, so
  // a dump does not reveal which of the two was passed.
  EXPECT_EQ(DumpBlockList(view.get()), DumpBlockList(list.get()));
  EXPECT_EQ(DumpBlockList(nullptr), "null");
  EXPECT_EQ(mxCOMNs::DumpBlock(nullptr), "null");
}

}  // namespace
