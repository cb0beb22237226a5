// SPDX-License-Identifier: MIT
// The IPTC digest against the test host: every digest state arises from what
// a store holds, and the upkeep is judged by what it did to the store.
#include "policy/iim_digest.h"

#include <gtest/gtest.h>

#include <vector>

#include "query/path_block_list.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "support/host_iim_block.h"
#include "support/iim_digest_item.h"
#include "support/memory_store.h"
#include "support/result_assert.h"

namespace ConcordNs {
namespace {

using concord_test::Digest;
using concord_test::HostIimBlock;
using concord_test::MemoryStore;
using concord_test::StoreForm;
using concord_test::StoreOp;
using mxCOMNs::CmxPtr;

// The top bit makes the value negative, which is what marks a failure here. The cast is needed
// because the literal does not fit a signed 32-bit integer.
constexpr int32_t kHostFailure = static_cast<int32_t>(0x80300001u);

// The digest tests treat this as opaque bytes: what counts is that the stored digest was or was
// not taken from exactly this sequence.
const std::vector<uint8_t> kIim = {0x1c, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1c,
                                   0x02, 0x74, 0x00, 0x03, 'A',  'n',  'n'};

// Hands back digest and result code together, so a test can compare the digest in one expression
// and check the code afterwards. On failure the digest means nothing and the callers ignore it.
Digest Computed(HostIimBlock& block, int32_t* result) {
  uint8_t out[kIimDigestSize] = {};
  *result = ComputeIimDigest(&block, out);
  Digest digest;
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = out[i];
  return digest;
}

TEST(ComputeIimDigest, IsTheMd5OfExactlyTheSerialisedBytes) {
  // The lengths matter to MD5, which works in 64-byte blocks: 64 bytes fill one block and push the
  // padding into a second, and 1000 bytes make 15 full blocks plus 40 bytes.
  const std::vector<std::vector<uint8_t>> serialisations = {
      {'a'}, {'a', 'b', 'c'}, kIim, std::vector<uint8_t>(64, 0x1c), std::vector<uint8_t>(1000, 7)};
  for (const std::vector<uint8_t>& bytes : serialisations) {
    HostIimBlock block(bytes);
    int32_t result = 0;
    EXPECT_EQ(Computed(block, &result), concord_test::DigestOf(bytes)) << bytes.size() << " bytes";
    EXPECT_HR(MX_S_OK, result);
  }
  // RFC 1321's own value, independently of the helper.
  HostIimBlock abc({'a', 'b', 'c'});
  int32_t result = 0;
  const Digest expected = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                           0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(Computed(abc, &result), expected);
}

TEST(ComputeIimDigest, PassesFailuresThrough) {
  int32_t result = 0;
  HostIimBlock empty;  // serialises to zero bytes: the read has no buffer
  Computed(empty, &result);
  EXPECT_HR(MX_E_POINTER, result);

  // The block's own error must come back as it is, not replaced by a general one.
  HostIimBlock failing(kIim);
  failing.SetSerializeResult(kHostFailure);
  Computed(failing, &result);
  EXPECT_HR(kHostFailure, result);

  HostIimBlock unrewound(kIim);  // position left after the data: nothing to read
  unrewound.SetRewinds(false);
  Computed(unrewound, &result);
  EXPECT_HR(MX_E_OUTOFRANGE, result);

  uint8_t out[kIimDigestSize];
  EXPECT_HR(CONCORD_E_POINTER, ComputeIimDigest(nullptr, out));
}

// Every case runs for a JPEG and a TIFF file: the two items lie elsewhere.
class IimDigestTest : public ::testing::TestWithParam<uint16_t> {
 protected:
  IimDigestTest() : block_(kIim), store_(GetParam()) {}

  // Builds a new parser and scratch list for each call, so repeated comparisons in one test share
  // only the store and the block. EXPECT is used because a gtest ASSERT cannot return from a
  // function that yields a value.
  int32_t Compare() {
    CmxPtr<CmxPathBlockList_i> scratch;
    EXPECT_HR(MX_S_OK, mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i,
                                                                       scratch.PutVoid()));
    mxCOMNs::CmxQueryParser parser;
    return CompareIimDigest(&store_, &parser, scratch.get());
  }
  // Kept out of the constructor because several tests need a store that has no IIM block.
  void GiveIimBlock() { store_.SetIimBlock(&block_); }

  HostIimBlock block_;  // outlives the store that holds a reference to it
  MemoryStore store_;
};

TEST_P(IimDigestTest, NoneWithoutADigestItem) {
  GiveIimBlock();
  EXPECT_EQ(Compare(), IIM_DIGEST_NONE);
  // Only the digest was looked for: the IIM data is not digested for nothing.
  EXPECT_EQ(store_.KeysOf(StoreOp::kGetValue), std::vector<std::string>{"PSIR 1061"});
  EXPECT_EQ(block_.SerializeCalls(), 0u);
}

TEST_P(IimDigestTest, NoneWhenTheDigestCannotBeRead) {
  GiveIimBlock();
  ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store_, kIim));
  // The digest is stored and only its reading fails, yet the answer is the same as for a missing
  // item. A failure on the IIM side is told apart, as the next test shows.
  store_.FailOn(StoreOp::kGetValue, u"/$(IIM-HASH)", kHostFailure);
  EXPECT_EQ(Compare(), IIM_DIGEST_NONE);
}

TEST_P(IimDigestTest, UnreadableWhenTheIimDataCannotBeDigested) {
  GiveIimBlock();
  ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store_, kIim));
  block_.SetSerializeResult(kHostFailure);
  EXPECT_EQ(Compare(), IIM_DIGEST_UNREADABLE);
  // The scripted error is lifted first, so the second comparison fails for another reason:
  // serialising succeeds but yields no bytes, which ComputeIimDigest reports as an error.
  block_.SetSerializeResult(MX_S_OK);
  block_.SetSerialisation({});
  EXPECT_EQ(Compare(), IIM_DIGEST_UNREADABLE);
}

TEST_P(IimDigestTest, DiffersWhenTheIimDataChangedSince) {
  GiveIimBlock();
  // The stored digest belongs to other bytes than the block's kIim, as if the data had been edited
  // after the digest was written.
  ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store_, {1, 2, 3}));
  EXPECT_EQ(Compare(), IIM_DIGEST_DIFFERS);
  // The order is part of the check: the digest item is read first, and the IIM data only once a
  // digest was found.
  EXPECT_EQ(store_.KeysOf(StoreOp::kGetValue), (std::vector<std::string>{"PSIR 1061", "IPTC"}));
}

TEST_P(IimDigestTest, MatchesTheDigestOfTheCurrentIimData) {
  GiveIimBlock();
  ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store_, kIim));
  EXPECT_EQ(Compare(), IIM_DIGEST_MATCHES);
  EXPECT_EQ(block_.SerializeCalls(), 1u);
}

// Without IIM data the stored digest is compared with sixteen zero bytes,
// and a digest item that is not 16 Undefined bytes counts as all zero.
TEST_P(IimDigestTest, AbsentIimDataAndMalformedDigestsCompareAsZero) {
  // No block has been given yet, so the current side is zero: a real digest differs from it and an
  // all-zero one matches. MATCHES therefore does not prove that IIM data exists.
  ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store_, kIim));
  EXPECT_EQ(Compare(), IIM_DIGEST_DIFFERS);
  ASSERT_HR(MX_S_OK, concord_test::StoreIimDigest(store_, Digest{}));
  EXPECT_EQ(Compare(), IIM_DIGEST_MATCHES);

  // One byte short, so the item counts as zero and equals the absent data.
  ASSERT_HR(MX_S_OK, store_.PutBytes(u"/$(IIM-HASH)", std::vector<uint8_t>(15, 0xab)));
  EXPECT_EQ(Compare(), IIM_DIGEST_MATCHES);
  // Sixteen characters have the right length but the wrong type, so this also counts as zero.
  ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IIM-HASH)", u"0123456789abcdef"));
  EXPECT_EQ(Compare(), IIM_DIGEST_MATCHES);
  // With real data the current digest is no longer zero, so the same malformed item now differs.
  GiveIimBlock();
  EXPECT_EQ(Compare(), IIM_DIGEST_DIFFERS);
}

// The comparison returns a digest state and has no way to report an error, so a missing argument
// has to come out as NONE.
TEST_P(IimDigestTest, CompareNeverFailsOnMissingArguments) {
  mxCOMNs::CmxQueryParser parser;
  CmxPtr<CmxPathBlockList_i> scratch;
  ASSERT_HR(MX_S_OK, mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i,
                                                                     scratch.PutVoid()));
  EXPECT_EQ(CompareIimDigest(nullptr, &parser, scratch.get()), IIM_DIGEST_NONE);
  EXPECT_EQ(CompareIimDigest(&store_, nullptr, scratch.get()), IIM_DIGEST_NONE);
  EXPECT_EQ(CompareIimDigest(&store_, &parser, nullptr), IIM_DIGEST_NONE);
}

// The three flags are passed to SetChangeFlags in this order. At most one of the two outcomes is
// true in a row, and the row without flags expects neither.
struct FlagCase {
  bool changed, changed_too, removed;
  bool writes;   // a fresh digest is written
  bool removes;  // the digest item is removed
};

// The first two flags ask for a fresh digest and win over the third.
constexpr FlagCase kFlagCases[] = {
    {true, false, false, true, false}, {false, true, false, true, false},
    {true, true, true, true, false},   {false, true, true, true, false},
    {false, false, true, false, true}, {false, false, false, false, false},
};

TEST_P(IimDigestTest, UpdateFollowsTheChangeFlags) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.changed << c.changed_too << c.removed);
    // Block and store are new for each row, so the call counts below belong to one update only.
    HostIimBlock block(kIim);
    MemoryStore store(GetParam());
    store.SetIimBlock(&block);
    // An outdated digest is in place beforehand, so a write has something to replace and a removal
    // something to take away. This seeding does not count as a SetValue call, or the rows without
    // a write would fail.
    ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store, {4, 5, 6}));
    block.SetChangeFlags(c.changed, c.changed_too, c.removed);

    EXPECT_HR(MX_S_OK, UpdateIimDigest(&store));
    EXPECT_EQ(store.CountCalls(StoreOp::kSetValue), c.writes ? 1u : 0u);
    EXPECT_EQ(store.CountCalls(StoreOp::kRemoveValue), c.removes ? 1u : 0u);
    if (c.writes) {
      // Written as a UInt8 array of the serialised data's digest ...
      EXPECT_EQ(store.Calls().back().key, "PSIR 1061");
      // The last logged call is examined, so the write must also be the update's final access to
      // the store.
      EXPECT_EQ(store.Calls().back().value_type, CMX_VT_UINT8 | CMX_VT_ARRAY);
      const Digest fresh = concord_test::DigestOf(kIim);
      EXPECT_EQ(store.BytesAt(u"/$(IIM-HASH)"), std::vector<uint8_t>(fresh.begin(), fresh.end()));
    } else if (c.removes) {
      EXPECT_EQ(store.KeysOf(StoreOp::kRemoveValue), std::vector<std::string>{"PSIR 1061"});
      EXPECT_FALSE(store.Has(u"/$(IIM-HASH)"));
    } else {
      // Without a flag the data is not even serialised.
      EXPECT_EQ(block.SerializeCalls(), 0u);
    }
    // The flags are asked for once in every row, whichever branch follows.
    EXPECT_EQ(block.ChangeFlagsCalls(), 1u);
  }
}

// Joins the two halves: the update passes a UInt8 array, while the comparison accepts only
// Undefined bytes, so the value must survive the way through the store.
TEST_P(IimDigestTest, AnUpdatedDigestMatchesWhenReadBack) {
  GiveIimBlock();
  block_.SetChangeFlags(true, false, false);
  ASSERT_HR(MX_S_OK, UpdateIimDigest(&store_));
  EXPECT_EQ(Compare(), IIM_DIGEST_MATCHES);
}

TEST_P(IimDigestTest, UpdateWithoutChangeReturnsTheFlagsResult) {
  GiveIimBlock();
  // A success code other than MX_S_OK shows that the answer of the flags query itself is returned
  // when nothing else is done.
  block_.SetChangeFlagsResult(MX_S_UNCHANGED);
  EXPECT_HR(MX_S_UNCHANGED, UpdateIimDigest(&store_));
  EXPECT_EQ(store_.CountCalls(StoreOp::kSetValue) + store_.CountCalls(StoreOp::kRemoveValue), 0u);
}

TEST_P(IimDigestTest, UpdateWritesNothingForAFileWithoutIimData) {
  ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IPTC)/{int=116}", u"(c) Ann"));  // datasets, no block
  EXPECT_HR(MX_S_OK, UpdateIimDigest(&store_));
  // The IPTC item is the only thing read. Datasets without a block leave nobody to ask for change
  // flags, and the update ends there with success.
  EXPECT_EQ(store_.KeysOf(StoreOp::kGetValue), std::vector<std::string>{"IPTC"});
  EXPECT_EQ(store_.CountCalls(StoreOp::kSetValue) + store_.CountCalls(StoreOp::kRemoveValue), 0u);
}

TEST_P(IimDigestTest, UpdatePassesFailuresThrough) {
  GiveIimBlock();
  block_.SetChangeFlagsResult(kHostFailure);
  // The flags ask for a fresh digest, but the failed query wins over them and nothing is written.
  block_.SetChangeFlags(true, false, false);
  EXPECT_HR(kHostFailure, UpdateIimDigest(&store_));
  EXPECT_EQ(store_.CountCalls(StoreOp::kSetValue), 0u);

  // From here each step repairs the previous fault so that the update gets further: first the
  // flags query succeeds and the digest of empty data fails, still before any write.
  block_.SetChangeFlagsResult(MX_S_OK);
  block_.SetSerialisation({});
  EXPECT_HR(MX_E_POINTER, UpdateIimDigest(&store_));
  EXPECT_EQ(store_.CountCalls(StoreOp::kSetValue), 0u);

  // With data to digest again, the failure now comes from the write.
  block_.SetSerialisation(kIim);
  store_.FailOn(StoreOp::kSetValue, u"/$(IIM-HASH)", kHostFailure);
  EXPECT_HR(kHostFailure, UpdateIimDigest(&store_));

  // Only the third flag is set, which leads to the removal and past the write that is still
  // scripted to fail.
  block_.SetChangeFlags(false, false, true);
  store_.FailOn(StoreOp::kRemoveValue, u"/$(IIM-HASH)", kHostFailure);
  EXPECT_HR(kHostFailure, UpdateIimDigest(&store_));

  EXPECT_HR(CONCORD_E_POINTER, UpdateIimDigest(nullptr));
}

TEST_P(IimDigestTest, RemoveTakesTheIimBlockAndTheDigest) {
  GiveIimBlock();
  ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IPTC)/{int=116}", u"(c) Ann"));
  ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store_, kIim));
  EXPECT_HR(MX_S_OK, RemoveIimAndDigest(&store_));
  // The IIM block goes first and the digest second.
  EXPECT_EQ(store_.KeysOf(StoreOp::kRemoveValue), (std::vector<std::string>{"IPTC", "PSIR 1061"}));
  EXPECT_FALSE(store_.IsPresent(StoreForm::kIptc));
  EXPECT_FALSE(store_.Has(u"/$(IIM-HASH)"));
  // The store has let go of the block, leaving only the fixture's own reference.
  EXPECT_EQ(block_.References(), 1u);
}

// Negative results of the removals are turned into MX_S_OK, while success codes are handed on. A
// caller therefore cannot tell from MX_S_OK that anything was removed.
TEST_P(IimDigestTest, RemoveReportsNoFailureOfTheRemovals) {
  EXPECT_HR(MX_S_OK, RemoveIimAndDigest(&store_));  // neither is there
  store_.SetMissingRemoveResult(concord_test::kStoreItemMissing);
  EXPECT_HR(MX_S_OK, RemoveIimAndDigest(&store_));
  store_.SetMissingRemoveResult(MX_S_UNCHANGED);  // a non-negative answer passes
  EXPECT_HR(MX_S_UNCHANGED, RemoveIimAndDigest(&store_));

  GiveIimBlock();
  ASSERT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store_, kIim));
  // Both removals are made to fail, so neither can lend its success to the result.
  store_.FailOn(StoreOp::kRemoveValue, u"/$(IPTC)", kHostFailure);
  store_.FailOn(StoreOp::kRemoveValue, u"/$(IIM-HASH)", kHostFailure);
  EXPECT_HR(MX_S_OK, RemoveIimAndDigest(&store_));
  EXPECT_TRUE(store_.Has(u"/$(IIM-HASH)")) << "a failed removal changes nothing";

  // A missing store is still reported, unlike a failed removal.
  EXPECT_HR(CONCORD_E_POINTER, RemoveIimAndDigest(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Families, IimDigestTest,
                         ::testing::Values(concord_test::kJpegFormat, concord_test::kTiffFormat));

// Paths that the file's format cannot express: the parser's code comes back.
TEST(IimDigestParseFailures, PassThroughOrCountAsNoDigest) {
  struct Case {
    uint16_t format_code;
    int32_t expected;
  };
  const Case cases[] = {
      {0x0401, MX_E_QUERY_NOMACROTABLE},                    // no macro table at all
      {concord_test::kBmpFormat, MX_E_QUERY_UNKNOWNMACRO},  // no "IPTC" macro
  };
  for (const Case& c : cases) {
    // The store stays empty because the paths are refused before its contents matter.
    MemoryStore store(c.format_code);
    EXPECT_HR(c.expected, UpdateIimDigest(&store));
    // Only removal failures are hidden: a path that cannot be parsed is reported here just as it
    // is by the update.
    EXPECT_HR(c.expected, RemoveIimAndDigest(&store));
    mxCOMNs::CmxQueryParser parser;
    CmxPtr<CmxPathBlockList_i> scratch;
    ASSERT_HR(MX_S_OK, mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i,
                                                                       scratch.PutVoid()));
    // The same parse failure becomes NONE, since a digest state cannot carry an error code.
    EXPECT_EQ(CompareIimDigest(&store, &parser, scratch.get()), IIM_DIGEST_NONE);
    // Parsing comes before access, so none of the three calls has read or removed anything.
    EXPECT_EQ(store.CountCalls(StoreOp::kRemoveValue) + store.CountCalls(StoreOp::kGetValue), 0u);
  }
}

}  // namespace
}  // namespace ConcordNs
