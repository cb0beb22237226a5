// SPDX-License-Identifier: MIT
// The memory stream through CmxStream_i, CmxMemoryStream_i and its second
// interface CmxStream64_i.
#include "values/memory_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "runtime/com_ptr.h"
#include "support/allocation_failure.h"
#include "support/result_assert.h"

namespace {

using mxCOMNs::CmxPtr;
using Bytes = std::vector<uint8_t>;

// Exercises the memory stream through its interfaces and checks result codes, position, size,
// capacity and content after each kind of call. The tests build their own streams, so no stream
// state passes from one test to the next. Small helpers turn out-parameters into return values;
// they start from the type's maximum, so a getter that reports success without storing anything
// shows up as a mismatch. Content restores the position it found and can therefore stand between
// position checks. Error paths come from a target whose writes fail and from a scope that makes
// allocations fail.
CmxPtr<CmxMemoryStream_i> NewStream() {
  CmxPtr<CmxMemoryStream_i> s;
  EXPECT_HR(MX_S_OK,
            mxCOMNs::CmxMemoryStreamObject::CreateInstance(&IID_CmxMemoryStream_i, s.PutVoid()));
  return s;
}

// A stream holding the bytes 0, 1, ... n-1, positioned at its end.
CmxPtr<CmxMemoryStream_i> NewStreamOf(uint64_t n) {
  // The bytes go in through Write, so the position ends at n and the capacity is rounded up: ten
  // bytes leave a capacity of 1024, which several tests rely on.
  CmxPtr<CmxMemoryStream_i> s = NewStream();
  Bytes bytes(n);
  // The cast wraps above 255, so the content is a plain count only up to 256 bytes.
  for (uint64_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  uint64_t written = 0;
  EXPECT_HR(MX_S_OK, s->Write(bytes.data(), n, &written));
  EXPECT_EQ(written, n);
  return s;
}

uint64_t Position(CmxStream_i* s) {
  uint64_t value = UINT64_MAX;
  EXPECT_HR(MX_S_OK, s->GetPosition(&value));
  return value;
}
uint64_t Size(CmxStream_i* s) {
  uint64_t value = UINT64_MAX;
  EXPECT_HR(MX_S_OK, s->GetSize(&value));
  return value;
}
uint64_t Capacity(CmxMemoryStream_i* s) {
  uint64_t value = UINT64_MAX;
  EXPECT_HR(MX_S_OK, s->GetCapacity(&value));
  return value;
}
uint32_t Granularity(CmxMemoryStream_i* s) {
  uint32_t value = UINT32_MAX;
  EXPECT_HR(MX_S_OK, s->GetGranularity(&value));
  return value;
}

// The whole content, read through the interface; the position is kept.
Bytes Content(CmxStream_i* s) {
  const uint64_t position = Position(s);
  Bytes bytes(Size(s));
  EXPECT_HR(MX_S_OK, s->SetPosition(0));
  // An empty stream is always at its end, and a Read of a nonzero count there gives
  // MX_E_OUTOFRANGE, so the read is made only when there is content.
  if (!bytes.empty()) {
    uint64_t read = 0;
    EXPECT_HR(MX_S_OK, s->Read(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read, bytes.size());
  }
  // Read has moved the position to the end. The old position is still in range because the size
  // did not change.
  EXPECT_HR(MX_S_OK, s->SetPosition(position));
  return bytes;
}

// A target whose every write fails, to see CopyTo pass the failure on.
class FailingTarget final : public CmxStream_i {
 public:
  int32_t QueryInterface(const CmxIID*, void**) override { return MX_E_NOINTERFACE; }
  // The target lives on the test's stack, so the count is a constant and Release never deletes
  // anything.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  int32_t Read(void*, uint64_t, uint64_t*) override { return MX_E_FAIL; }
  int32_t Write(const void*, uint64_t, uint64_t* written) override {
    if (written != nullptr) *written = 0;
    return MX_E_FAIL;
  }
  int32_t GetPosition(uint64_t*) override { return MX_E_FAIL; }
  int32_t SetPosition(uint64_t) override { return MX_E_FAIL; }
  int32_t Seek(int64_t, uint32_t) override { return MX_E_FAIL; }
  int32_t SetSize(uint64_t) override { return MX_E_FAIL; }
  int32_t GetSize(uint64_t*) override { return MX_E_FAIL; }
  int32_t CopyTo(CmxStream_i*, uint64_t, uint64_t*, uint64_t*) override { return MX_E_FAIL; }
  int32_t Clone(CmxStream_i**) override { return MX_E_FAIL; }
  int32_t ReservedA() override { return MX_E_FAIL; }
  int32_t ReservedB() override { return MX_E_FAIL; }
  bool ReservedC() override { return false; }
  int32_t GetStreamKind(uint32_t*) override { return MX_E_FAIL; }
};

TEST(MemoryStream, StartsEmptyWithoutStorage) {
  CmxPtr<CmxMemoryStream_i> s = NewStream();
  EXPECT_EQ(Size(s.get()), 0u);
  EXPECT_EQ(Position(s.get()), 0u);
  EXPECT_EQ(Capacity(s.get()), 0u);
  // This is the default granularity; the tests further down find it again after Reset and in a
  // clone.
  EXPECT_EQ(Granularity(s.get()), 1024u);
  // A non-null start value proves that GetPointerAt stores null itself. Offset 0 already lies
  // outside an empty content, which counts as success with a null pointer.
  uint8_t* pointer = reinterpret_cast<uint8_t*>(1);
  EXPECT_HR(MX_S_OK, s->GetPointerAt(0, &pointer));
  EXPECT_EQ(pointer, nullptr);
  uint32_t kind = 0;
  EXPECT_HR(MX_S_OK, s->GetStreamKind(&kind));
  EXPECT_EQ(kind, 3u);
  EXPECT_HR(MX_S_UNCHANGED, s->ReservedA());
  EXPECT_HR(MX_S_UNCHANGED, s->ReservedB());
  EXPECT_TRUE(s->ReservedC());
}

TEST(MemoryStream, NullOutPointersAreRefused) {
  CmxPtr<CmxMemoryStream_i> s = NewStreamOf(4);
  EXPECT_HR(MX_E_POINTER, s->GetPosition(nullptr));
  EXPECT_HR(MX_E_POINTER, s->GetSize(nullptr));
  EXPECT_HR(MX_E_POINTER, s->GetCapacity(nullptr));
  EXPECT_HR(MX_E_POINTER, s->GetGranularity(nullptr));
  EXPECT_HR(MX_E_POINTER, s->GetStreamKind(nullptr));
  EXPECT_HR(MX_E_POINTER, s->GetPointerAt(0, nullptr));
  EXPECT_HR(MX_E_POINTER, s->Clone(nullptr));
  // The value 77 must survive all three calls: a refused null pointer leaves the counts alone,
  // whereas a Read at the end sets its count to 0.
  uint64_t count = 77;
  EXPECT_HR(MX_E_POINTER, s->Read(nullptr, 1, &count));
  EXPECT_HR(MX_E_POINTER, s->Write(nullptr, 1, &count));
  EXPECT_HR(MX_E_POINTER, s->CopyTo(nullptr, 1, &count, &count));
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(Content(s.get()), (Bytes{0, 1, 2, 3}));
}

TEST(MemoryStream, ReadsWhatWasWritten) {
  CmxPtr<CmxMemoryStream_i> s = NewStream();
  uint8_t buffer[16] = {};
  uint64_t read = 99;
  // A nonzero Read at the end is an error and still sets the count, here from 99 to 0. CopyTo
  // differs: at the end it succeeds with counts of 0.
  EXPECT_HR(MX_E_OUTOFRANGE, s->Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 0u);

  const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint64_t written = 0;
  EXPECT_HR(MX_S_OK, s->Write(data, sizeof data, &written));
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(Position(s.get()), 10u);
  EXPECT_EQ(Size(s.get()), 10u);
  // Ten bytes round up to one unit of 1024.
  EXPECT_EQ(Capacity(s.get()), 1024u);
  read = 99;
  EXPECT_HR(MX_E_OUTOFRANGE, s->Read(buffer, sizeof buffer, &read));  // at the end
  EXPECT_EQ(read, 0u);

  EXPECT_HR(MX_S_OK, s->SetPosition(2));
  // Reading 3 bytes from position 2 gives 3, 4, 5 and moves to 5. The later request for 16 then
  // finds 6 to 10 and succeeds with those five, since a short read is an error only when nothing
  // is left.
  EXPECT_HR(MX_S_OK, s->Read(buffer, 3, &read));
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{3, 4, 5}));
  EXPECT_HR(MX_S_OK, s->Read(buffer, 0, &read));  // count 0 is no error
  EXPECT_EQ(read, 0u);
  EXPECT_HR(MX_S_OK, s->Read(buffer, sizeof buffer, nullptr));  // only the 5 left
  EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{6, 7, 8, 9, 10}));
  EXPECT_EQ(Position(s.get()), 10u);

  // Overwriting inside the content keeps the size.
  EXPECT_HR(MX_S_OK, s->SetPosition(8));
  const uint8_t more[4] = {0xA, 0xB, 0xC, 0xD};
  // The byte at 8 changes from 9 to 0xA and the position moves to 9. The next write of three
  // replaces the byte at 9 and appends two, so the size grows from 10 to 12.
  EXPECT_HR(MX_S_OK, s->Write(more, 1, nullptr));
  EXPECT_EQ(Size(s.get()), 10u);
  EXPECT_HR(MX_S_OK, s->Write(more + 1, 3, nullptr));  // runs past the end
  EXPECT_EQ(Content(s.get()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xA, 0xB, 0xC, 0xD}));
}

TEST(MemoryStream, EmptyWriteCreatesNoStorage) {
  CmxPtr<CmxMemoryStream_i> s = NewStream();
  const uint8_t data[1] = {1};
  // Starts nonzero to show that a successful empty write also sets its count.
  uint64_t written = 5;
  EXPECT_HR(MX_S_OK, s->Write(data, 0, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Capacity(s.get()), 0u);
  EXPECT_EQ(Size(s.get()), 0u);
}

TEST(MemoryStream, StorageGrowsByTheGranularity) {
  // The expected capacity is the size rounded up to a multiple of the granularity: 250 at 100
  // gives 300, and 1025 at 1024 gives 2048. An exact multiple is not rounded further, and
  // granularity 0 means exactly the size.
  struct Case {
    uint32_t granularity;
    uint64_t size;
    uint64_t capacity;
  };
  const Case cases[] = {
      {1024, 10, 1024}, {1024, 1024, 1024}, {1024, 1025, 2048}, {0, 10, 10},
      {100, 250, 300},  {7, 1, 7},          {1, 3, 3},
  };
  for (const Case& c : cases) {
    CmxPtr<CmxMemoryStream_i> s = NewStream();
    // Must come before SetSize, which uses the granularity in force when it allocates.
    EXPECT_HR(MX_S_OK, s->SetGranularity(c.granularity));
    EXPECT_HR(MX_S_OK, s->SetSize(c.size));
    EXPECT_EQ(Capacity(s.get()), c.capacity) << c.granularity << " " << c.size;
    EXPECT_EQ(Content(s.get()), Bytes(c.size, 0));
  }
}

TEST(MemoryStream, SetSizeTrimsOrZeroFills) {
  CmxPtr<CmxMemoryStream_i> s = NewStreamOf(10);
  EXPECT_HR(MX_S_OK, s->SetPosition(8));
  // Position 8 would lie beyond the new end, so it is pulled back to 5. Growing to 20 afterwards
  // leaves it at 5.
  EXPECT_HR(MX_S_OK, s->SetSize(5));
  EXPECT_EQ(Size(s.get()), 5u);
  EXPECT_EQ(Position(s.get()), 5u);
  // The storage is kept when the size shrinks, so the old bytes 5 to 9 may still be in it. Growing
  // has to clear them, or they would reappear.
  EXPECT_HR(MX_S_OK, s->SetSize(20));
  Bytes expected = {0, 1, 2, 3, 4};
  expected.resize(20, 0);  // the dropped bytes 5..9 come back as zeros
  EXPECT_EQ(Content(s.get()), expected);
  EXPECT_EQ(Position(s.get()), 5u);
  // SetSize (0) keeps the storage.
  EXPECT_HR(MX_S_OK, s->SetSize(0));
  EXPECT_EQ(Capacity(s.get()), 1024u);
}

TEST(MemoryStream, SizesThatCannotExistChangeNothing) {
  CmxPtr<CmxMemoryStream_i> s = NewStreamOf(10);
  EXPECT_HR(MX_S_OK, s->SetPosition(4));
  // One byte is enough despite the huge counts below, because those writes must fail before they
  // read from the source.
  const uint8_t data[1] = {0xFF};
  uint64_t written = 9;
  struct Case {
    const char* what;
    int32_t result;
  };
  // The calls run while the table is built, in the order of its rows, and the loop only compares
  // the stored results. With position 4, the first write would end at 4 + (2^64 - 2), which is
  // past the range of uint64_t.
  const Case cases[] = {
      // Rounding up to the granularity would pass 2^64.
      {"SetSize near 2^64", s->SetSize(UINT64_MAX - 5)},
      // Position plus count would pass 2^64.
      {"Write past 2^64", s->Write(data, UINT64_MAX - 1, &written)},
      // Representable, but more than any allocation can hold.
      {"Write of 2^63", s->Write(data, uint64_t{1} << 63, &written)},
  };
  for (const Case& c : cases) EXPECT_HR(MX_E_OUTOFMEMORY, c.result) << c.what;
  EXPECT_EQ(written, 0u);
  // Without rounding, UINT64_MAX no longer overflows in the arithmetic, so the refusal has to come
  // from the size itself.
  EXPECT_HR(MX_S_OK, s->SetGranularity(0));
  EXPECT_HR(MX_E_OUTOFMEMORY, s->SetSize(UINT64_MAX));
  EXPECT_HR(MX_E_OUTOFMEMORY, s->SetSize(uint64_t{1} << 63));
  EXPECT_EQ(Position(s.get()), 4u);
  EXPECT_EQ(Content(s.get()), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Capacity(s.get()), 1024u);
  // Comes last because it drops the ten bytes that the checks above compare against.
  EXPECT_HR(MX_E_OUTOFMEMORY, s->ResetTo(UINT64_MAX, 1024));
  EXPECT_EQ(Size(s.get()), 0u);  // ResetTo empties before it grows
}

TEST(MemoryStream, SetPositionAllowsTheEndOnly) {
  CmxPtr<CmxMemoryStream_i> s = NewStreamOf(10);
  EXPECT_HR(MX_S_OK, s->SetPosition(3));
  // The end, 10, is a valid position because appending starts there; 11 is refused and the
  // position stays at 3.
  EXPECT_HR(MX_E_OUTOFRANGE, s->SetPosition(11));
  EXPECT_EQ(Position(s.get()), 3u);
  EXPECT_HR(MX_S_OK, s->SetPosition(10));
  EXPECT_EQ(Position(s.get()), 10u);
}

TEST(MemoryStream, Seeks) {
  // The last field is the position expected after the call, whether it moved or not. From 2, an
  // offset of 8 reaches the end at 10, while 9 would pass it and leaves the position at 2.
  struct Case {
    uint64_t start;
    int64_t offset;
    uint32_t origin;
    int32_t expected;
    uint64_t position;
  };
  // All on a stream of 10 bytes; a failure keeps the start position.
  const Case cases[] = {
      {3, 0, CMX_SEEK_SET, MX_S_OK, 0},
      {3, 10, CMX_SEEK_SET, MX_S_OK, 10},
      {3, 11, CMX_SEEK_SET, MX_E_OUTOFRANGE, 3},
      {3, -1, CMX_SEEK_SET, MX_E_OUTOFRANGE, 3},
      {2, 8, CMX_SEEK_CUR, MX_S_OK, 10},
      {2, 9, CMX_SEEK_CUR, MX_E_OUTOFRANGE, 2},
      {2, -2, CMX_SEEK_CUR, MX_S_OK, 0},
      {2, -3, CMX_SEEK_CUR, MX_E_OUTOFRANGE, 2},
      {2, 0, CMX_SEEK_CUR, MX_S_OK, 2},
      {5, INT64_MIN, CMX_SEEK_CUR, MX_E_OUTOFRANGE, 5},  // magnitude not representable as int64
      {5, INT64_MAX, CMX_SEEK_CUR, MX_E_OUTOFRANGE, 5},
      {3, 0, CMX_SEEK_END, MX_S_OK, 10},
      {3, 1, CMX_SEEK_END, MX_E_OUTOFRANGE, 3},
      {3, -4, CMX_SEEK_END, MX_S_OK, 6},
      {3, -10, CMX_SEEK_END, MX_S_OK, 0},
      {3, -11, CMX_SEEK_END, MX_E_OUTOFRANGE, 3},
      {3, INT64_MIN, CMX_SEEK_END, MX_E_OUTOFRANGE, 3},
      {3, 5, 7, MX_S_OK, 3},  // an unknown origin does nothing
      {3, -5, 3, MX_S_OK, 3},
  };
  CmxPtr<CmxMemoryStream_i> s = NewStreamOf(10);
  for (const Case& c : cases) {
    // All rows share one stream, so the start is set anew for each. ASSERT ends the test if that
    // fails, since the following checks would mean nothing.
    ASSERT_HR(MX_S_OK, s->SetPosition(c.start));
    EXPECT_HR(c.expected, s->Seek(c.offset, c.origin))
        << "start " << c.start << " offset " << c.offset << " origin " << c.origin;
    EXPECT_EQ(Position(s.get()), c.position)
        << "start " << c.start << " offset " << c.offset << " origin " << c.origin;
  }
  CmxPtr<CmxMemoryStream_i> empty = NewStream();
  // In an empty stream the end is 0: offset 0 lands on it, and -1 falls before the start.
  EXPECT_HR(MX_S_OK, empty->Seek(0, CMX_SEEK_END));
  EXPECT_HR(MX_E_OUTOFRANGE, empty->Seek(-1, CMX_SEEK_END));
}

TEST(MemoryStream, CopyToWritesFromThePosition) {
  CmxPtr<CmxMemoryStream_i> source = NewStreamOf(6);
  CmxPtr<CmxMemoryStream_i> target = NewStream();
  ASSERT_HR(MX_S_OK, source->SetPosition(2));
  uint64_t read = 0;
  uint64_t written = 0;
  EXPECT_HR(MX_S_OK, source->CopyTo(target.get(), 3, &read, &written));
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(Position(source.get()), 5u);
  // Content puts the target back at position 3, so the next CopyTo appends there instead of
  // overwriting.
  EXPECT_EQ(Content(target.get()), (Bytes{2, 3, 4}));
  // More than is left: only the rest.
  EXPECT_HR(MX_S_OK, source->CopyTo(target.get(), 100, &read, &written));
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(Content(target.get()), (Bytes{2, 3, 4, 5}));
  // At the end nothing is copied, and that is no error.
  EXPECT_HR(MX_S_OK, source->CopyTo(target.get(), 100, &read, &written));
  // The source is now at 6, its end. Both counts held 1 from the previous copy, so the zeros show
  // that they are written even when nothing is copied.
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(written, 0u);
}

TEST(MemoryStream, CopyToPassesTheTargetsFailureOn) {
  CmxPtr<CmxMemoryStream_i> source = NewStreamOf(6);
  ASSERT_HR(MX_S_OK, source->SetPosition(1));
  FailingTarget target;
  uint64_t read = 0;
  uint64_t written = 9;
  EXPECT_HR(MX_E_FAIL, source->CopyTo(&target, 4, &read, &written));
  // The count reports the four bytes taken for the target even though none arrived.
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(written, 0u);
  // The source moves on only after a successful write, so the same range can be copied again.
  EXPECT_EQ(Position(source.get()), 1u);
}

TEST(MemoryStream, CopyIntoItselfStaysWithinTheContent) {
  CmxPtr<CmxMemoryStream_i> s = NewStreamOf(6);
  ASSERT_HR(MX_S_OK, s->SetPosition(0));
  uint64_t read = 0;
  // Source and target share one position. The six bytes must be written back at 0, where they were
  // read; if the position moved past them before the write, they would be appended and the size
  // would become 12.
  EXPECT_HR(MX_S_OK, s->CopyTo(s.get(), 6, &read, nullptr));
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(Position(s.get()), 6u);
  EXPECT_EQ(Content(s.get()), (Bytes{0, 1, 2, 3, 4, 5}));
}

TEST(MemoryStream, WriteMayTakeItsOwnBytesWhileGrowing) {
  CmxPtr<CmxMemoryStream_i> s = NewStream();
  ASSERT_HR(MX_S_OK, s->ResetTo(0, 0));  // no spare capacity: the next write reallocates
  const uint8_t data[3] = {7, 8, 9};
  ASSERT_HR(MX_S_OK, s->Write(data, 3, nullptr));
  uint8_t* own = nullptr;
  ASSERT_HR(MX_S_OK, s->GetPointerAt(0, &own));
  ASSERT_NE(own, nullptr);
  // The source points into the storage that has to grow from 3 to 6 bytes. The old block must stay
  // alive until its bytes are copied, and own must not be used after this call.
  EXPECT_HR(MX_S_OK, s->Write(own, 3, nullptr));
  EXPECT_EQ(Content(s.get()), (Bytes{7, 8, 9, 7, 8, 9}));
}

TEST(MemoryStream, CloneCopiesTheContentAndStartsAtZero) {
  CmxPtr<CmxMemoryStream_i> s = NewStreamOf(8);
  // Differs from the default on purpose, so the check below shows that a clone starts with 1024
  // and does not take over the source's granularity.
  ASSERT_HR(MX_S_OK, s->SetGranularity(0));
  ASSERT_HR(MX_S_OK, s->SetPosition(4));
  CmxPtr<CmxStream_i> clone;
  EXPECT_HR(MX_S_OK, s->Clone(clone.Put()));
  ASSERT_TRUE(clone);
  EXPECT_EQ(Position(clone.get()), 0u);
  EXPECT_EQ(Content(clone.get()), Content(s.get()));
  EXPECT_EQ(Position(s.get()), 4u);
  CmxPtr<CmxMemoryStream_i> memory;
  // Clone hands out the base stream interface, and the granularity is reachable only through this
  // one.
  ASSERT_HR(MX_S_OK, clone->QueryInterface(&IID_CmxMemoryStream_i, memory.PutVoid()));
  EXPECT_EQ(Granularity(memory.get()), 1024u);
  // The two are independent.
  EXPECT_HR(MX_S_OK, clone->SetSize(2));
  EXPECT_EQ(Size(s.get()), 8u);

  CmxPtr<CmxMemoryStream_i> empty = NewStream();
  EXPECT_HR(MX_S_OK, empty->Clone(clone.Put()));
  EXPECT_EQ(Size(clone.get()), 0u);
}

TEST(MemoryStream, ResetFreesTheStorage) {
  CmxPtr<CmxMemoryStream_i> s = NewStreamOf(10);
  // A value other than the default makes it visible that Reset restores 1024.
  ASSERT_HR(MX_S_OK, s->SetGranularity(16));
  EXPECT_HR(MX_S_OK, s->Reset());
  EXPECT_EQ(Size(s.get()), 0u);
  EXPECT_EQ(Position(s.get()), 0u);
  EXPECT_EQ(Capacity(s.get()), 0u);
  EXPECT_EQ(Granularity(s.get()), 1024u);

  EXPECT_HR(MX_S_OK, s->Write("abc", 3, nullptr));
  // The arguments are the size and then the granularity. The three letters are dropped and not
  // kept as a prefix, so all ten bytes read as zero, and granularity 0 makes the capacity exactly
  // 10.
  EXPECT_HR(MX_S_OK, s->ResetTo(10, 0));
  EXPECT_EQ(Granularity(s.get()), 0u);
  EXPECT_EQ(Capacity(s.get()), 10u);
  EXPECT_EQ(Position(s.get()), 0u);
  EXPECT_EQ(Content(s.get()), Bytes(10, 0));
}

TEST(MemoryStream, PointersReachTheContent) {
  CmxPtr<CmxMemoryStream_i> s = NewStreamOf(5);
  uint8_t* at = nullptr;
  // Offset 4 is the last byte of five. The pointer refers to the storage itself, so the assignment
  // below shows up in the next read of the stream.
  EXPECT_HR(MX_S_OK, s->GetPointerAt(4, &at));
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(*at, 4);
  *at = 0x44;
  EXPECT_EQ(Content(s.get()), (Bytes{0, 1, 2, 3, 0x44}));
  // An offset equal to the size is valid as a position but has no byte behind it, so the call
  // succeeds and replaces the earlier pointer with null.
  EXPECT_HR(MX_S_OK, s->GetPointerAt(5, &at));
  EXPECT_EQ(at, nullptr);
  EXPECT_HR(MX_S_OK, s->GetPointerAt(UINT64_MAX, &at));
  EXPECT_EQ(at, nullptr);
}

TEST(MemoryStream, SecondInterfaceActsOnTheSameObject) {
  CmxPtr<CmxStream_i> s;
  ASSERT_HR(MX_S_OK, mxCOMNs::CreateMemoryStream(s.Put()));
  CmxPtr<CmxMemoryStream_i> memory;
  ASSERT_HR(MX_S_OK, s->QueryInterface(&IID_CmxMemoryStream_i, memory.PutVoid()));
  EXPECT_EQ(static_cast<CmxStream_i*>(memory.get()), s.get());
  CmxPtr<CmxUnknown_i> root;
  ASSERT_HR(MX_S_OK, s->QueryInterface(&IID_CmxUnknown_i, root.PutVoid()));

  CmxPtr<CmxStream64_i> wide;
  ASSERT_HR(MX_S_OK, s->QueryInterface(&IID_CmxStream64_i, wide.PutVoid()));
  // The second interface has its own address within the object, so a raw cast between the two
  // would be wrong; callers have to go through QueryInterface.
  EXPECT_NE(static_cast<void*>(wide.get()), static_cast<void*>(root.get()));
  CmxPtr<CmxUnknown_i> root_again;
  // By the COM identity rule, asking for the root interface gives the same pointer from whichever
  // interface it is asked, which makes root pointers the way to compare objects.
  ASSERT_HR(MX_S_OK, wide->QueryInterface(&IID_CmxUnknown_i, root_again.PutVoid()));
  EXPECT_EQ(root_again.get(), root.get());

  // One count: five references are held now (s, memory, root, wide, root_again).
  EXPECT_EQ(wide->AddRef(), 6u);
  // Adding through one interface and releasing through the other shows the shared counter, and
  // leaves the count balanced for the smart pointers.
  EXPECT_EQ(s->Release(), 5u);

  EXPECT_HR(MX_S_OK, wide->Write("12345", 5, nullptr));
  uint64_t size = 0;
  EXPECT_HR(MX_S_OK, wide->GetSize(&size));
  EXPECT_EQ(size, Size(s.get()));
  EXPECT_EQ(size, 5u);
  // Two back from the end at 5 is 3, and the move is seen through the first interface too.
  EXPECT_HR(MX_S_OK, wide->Seek(-2, CMX_SEEK_END));
  EXPECT_EQ(Position(s.get()), 3u);
  CmxPtr<CmxStream_i> clone;
  EXPECT_HR(MX_S_OK, wide->Clone(clone.Put()));
  EXPECT_EQ(Content(clone.get()), Content(s.get()));
  uint32_t kind = 0;
  EXPECT_HR(MX_S_OK, wide->GetStreamKind(&kind));
  EXPECT_EQ(kind, 3u);
}

// Built before any allocation is made to fail.
const Bytes kPayload(3000, 0x5A);

// Every allocation an operation makes is failed in turn: each failure must
// give MX_E_OUTOFMEMORY and leave the content and the position as they were.
TEST(MemoryStream, AllocationFailuresChangeNothing) {
  // The lambdas capture nothing, so they convert to plain function pointers and each receives its
  // stream as an argument.
  struct Case {
    const char* what;
    int32_t (*call)(CmxMemoryStream_i* s);
  };
  const Case cases[] = {
      {"SetSize", [](CmxMemoryStream_i* s) { return s->SetSize(5000); }},
      {"Write",
       [](CmxMemoryStream_i* s) {
         uint64_t written = 1;
         // Writing 3000 bytes at position 6 needs 3006, more than the 1024 already held, so this
         // write has to allocate.
         const int32_t result = s->Write(kPayload.data(), kPayload.size(), &written);
         // A failed write reports nothing written.
         return CMX_FAILED(result) && written != 0 ? MX_E_UNEXPECTED : result;
       }},
      {"Write of its own bytes",
       [](CmxMemoryStream_i* s) {
         // The source is the stream's own storage, so a failed write must also leave the bytes it
         // was reading intact.
         uint8_t* own = nullptr;
         s->GetPointerAt(0, &own);
         return s->Write(own, 4, nullptr);
       }},
      {"Clone",
       [](CmxMemoryStream_i* s) {
         CmxStream_i* clone = nullptr;
         const int32_t result = s->Clone(&clone);
         // The clone is released here because only the result code leaves the lambda.
         if (clone != nullptr) clone->Release();
         return result;
       }},
  };
  for (const Case& k : cases) {
    bool succeeded = false;
    bool failed = false;
    // The count is how many allocations may succeed before one fails. It rises from 0 until the
    // operation gets through, so each of its allocations is the failing one once; the limit of 10
    // ends the loop if it never succeeds.
    for (long successes = 0; !succeeded && successes < 10; ++successes) {
      // Built outside the failing scope, so that its own allocations are neither counted nor
      // failed, and afresh each round, so that an earlier attempt leaves no trace.
      CmxPtr<CmxMemoryStream_i> s = NewStreamOf(6);
      ASSERT_HR(MX_S_OK, s->SetGranularity(0));
      ASSERT_HR(MX_S_OK, s->SetPosition(6));
      int32_t result = MX_S_OK;
      {
        // The block ends before the checks, because they allocate too: Content builds a vector.
        concord_test::FailAllocationsAfter fail(successes);
        result = k.call(s.get());
      }
      if (result == MX_S_OK) {
        succeeded = true;
        continue;
      }
      failed = true;
      EXPECT_HR(MX_E_OUTOFMEMORY, result) << k.what << " after " << successes;
      EXPECT_EQ(Content(s.get()), (Bytes{0, 1, 2, 3, 4, 5})) << k.what << " after " << successes;
      EXPECT_EQ(Position(s.get()), 6u) << k.what << " after " << successes;
    }
    // Both flags are needed. An operation that never allocates would succeed at once and test
    // nothing, and one that never gets through would leave its success path unproven.
    EXPECT_TRUE(failed && succeeded) << k.what;
  }
}

}  // namespace
