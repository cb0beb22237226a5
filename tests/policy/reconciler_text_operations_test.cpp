// SPDX-License-Identifier: MIT
// The policy's text operations: the path is parsed with the store's format
// code, a parse failure is answered before any table is asked, and a parsed
// path goes on to the block-list operation.
#include <gtest/gtest.h>

#include <cstdint>

#include "concord/concord.h"
#include "runtime/com_ptr.h"
#include "support/format_only_store.h"
#include "support/policy_access.h"
#include "support/result_assert.h"

namespace {

using mxCOMNs::CmxPtr;

using concord_test::FormatOnlyStore;

class ReconcilerTextTest : public concord_test::PolicyTestBase {};

// With no table selected, a path that parses reaches the block-list
// operation (which refuses for want of a table); one that does not parse is
// answered with the parser's code. Each row runs the three operations.
TEST_F(ReconcilerTextTest, ParseResultDecidesBeforeTheTable) {
  struct {
    const char16_t* path;
    uint16_t store_format;
    int32_t expected;
  } const rows[] = {
      {u"/$(IPTC)/{int=116}", 0x0201, CONCORD_E_NOTALLOWED},
      {u"/$(IPTC)/{int=116}", 0x0301, CONCORD_E_NOTALLOWED},
      // "$(IIM)" exists only in the JPEG macro table: the store's code counts.
      {u"/$(IIM)/{int=116}", 0x0201, CONCORD_E_NOTALLOWED},
      {u"/$(IIM)/{int=116}", 0x0301, MX_E_QUERY_UNKNOWNMACRO},
      {u"/$(EXIF)", 0x0401, MX_E_QUERY_NOMACROTABLE},
      {u"ifd//exif", 0x0301, MX_E_QUERY_SYNTAX},
      {u"", 0x0301, MX_E_INVALIDARG},
      {nullptr, 0x0301, MX_E_POINTER},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.store_format);
    FormatOnlyStore store(row.store_format);
    CmxPtr<CmxVariant_i> no_value;
    EXPECT_HR(row.expected, policy_->ReadText(row.path, &store, no_value.get()));
    EXPECT_HR(row.expected, policy_->WriteText(row.path, &store, no_value.get()));
    EXPECT_HR(row.expected, policy_->RemoveText(row.path, &store));
    EXPECT_EQ(store.format_calls, 3);
    EXPECT_EQ(store.other_calls, 0);
  }
}

// Mode 2 refuses changes before the store or the text is consulted; reads
// still parse.
// A text the policy parsed once is not parsed again for the same format,
// but every format has its parse: "$(IIM)" stays unknown to TIFF stores
// however often JPEG stores were asked through it, and the other way round.
TEST_F(ReconcilerTextTest, EachFormatKeepsItsOwnParse) {
  const uint16_t formats[] = {0x0201, 0x0301, 0x0201, 0x0301, 0x0301, 0x0201};
  for (const uint16_t format : formats) {
    SCOPED_TRACE(format);
    FormatOnlyStore store(format);
    CmxPtr<CmxVariant_i> no_value;
    const int32_t expected = format == 0x0201 ? CONCORD_E_NOTALLOWED : MX_E_QUERY_UNKNOWNMACRO;
    EXPECT_HR(expected, policy_->ReadText(u"/$(IIM)/{int=116}", &store, no_value.get()));
    EXPECT_HR(expected, policy_->RemoveText(u"/$(IIM)/{int=116}", &store));
  }
}

TEST_F(ReconcilerTextTest, ReadOnlyModeStillParsesReads) {
  ASSERT_HR(MX_S_OK, policy_->SetMode(CMX_MODE_READ_ONLY));
  FormatOnlyStore store(0x0201);
  EXPECT_HR(MX_E_QUERY_SYNTAX, policy_->ReadText(u"ifd//exif", &store, nullptr));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->WriteText(u"ifd//exif", &store, nullptr));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->RemoveText(nullptr, &store));
  EXPECT_EQ(store.format_calls, 1);
}

}  // namespace
