// SPDX-License-Identifier: MIT
// Query path parsing: the worked paths in the JPEG and TIFF families parsed
// into a reused list, with heap allocations per parse and per block, and the
// vocabulary lookups the parser relies on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "alloc_counter.h"
#include "concord/concord.h"
#include "query/path_block_list.h"
#include "query/path_vocabulary_tables.h"
#include "query/query_parser.h"
#include "query/quick_lookup_table.h"
#include "runtime/com_ptr.h"

namespace {

using concord_bench::AllocationCount;
using mxCOMNs::CmxPtr;
using mxCOMNs::CmxQueryParser;

// Measures CmxQueryParser::ParseInto and the vocabulary lookups, timing each loop and counting
// heap allocations inside it. Both parse functions create a list, parse the path once before
// counting, and read AllocationCount just before and after the timed loop, so setup is left out of
// the figures. They differ in whether the parser outlives an iteration. ReportAllocations turns
// the difference into counters, and the macro lines below register one benchmark per function,
// path and format.
constexpr uint32_t kJpeg = 0x0201;
constexpr uint32_t kTiff = 0x0301;

// Call this after the timed loop, when state.iterations() holds the number of parses done. With
// 200 allocations over 100 iterations and 2 blocks it reports 2 per parse and 1 per block.
void ReportAllocations(benchmark::State& state, uint64_t allocations, uint32_t blocks) {
  const double per_parse =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["allocs/parse"] = per_parse;
  // A list without blocks reports 0 here rather than dividing by zero.
  state.counters["allocs/block"] = blocks != 0 ? per_parse / blocks : 0.0;
  state.counters["blocks"] = blocks;
}

// Parser and list reused: a condition or a host that parses many paths.
void ParseIntoReusedList(benchmark::State& state, const char16_t* path, uint32_t format) {
  CmxPtr<CmxPathBlockList_i> list;
  if (CMX_FAILED(mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i,
                                                                 list.PutVoid()))) {
    state.SkipWithError("no list");
    return;
  }
  CmxQueryParser parser;
  // The first parse sizes the list's storage.
  if (CMX_FAILED(parser.ParseInto(path, list.get(), format))) {
    state.SkipWithError("parse failed");
    return;
  }
  // Read after the sizing parse, so growth of the list's storage there is not charged to the loop.
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    const int32_t result = parser.ParseInto(path, list.get(), format);
    // Keeps the compiler from dropping a result that nothing else uses.
    benchmark::DoNotOptimize(result);
  }
  ReportAllocations(state, AllocationCount() - before, list->GetCount());
}

// A parser per parse, as the policy's text operations make one.
void ParseIntoWithFreshParser(benchmark::State& state, const char16_t* path, uint32_t format) {
  CmxPtr<CmxPathBlockList_i> list;
  if (CMX_FAILED(mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i,
                                                                 list.PutVoid()))) {
    state.SkipWithError("no list");
    return;
  }
  CmxQueryParser warm;
  // Prepares the list through a separate parser, so the loop measures fresh parsers writing to a
  // list that has already been used.
  warm.ParseInto(path, list.get(), format);
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    // Constructed and destroyed in each iteration, so the time and allocations of both belong to
    // the measurement.
    CmxQueryParser parser;
    const int32_t result = parser.ParseInto(path, list.get(), format);
    benchmark::DoNotOptimize(result);
  }
  ReportAllocations(state, AllocationCount() - before, list->GetCount());
}

// The name argument becomes part of the benchmark's reported name; path and format are passed on
// to fn after the state.
#define PARSE_BENCH(fn, name, path, format) \
  BENCHMARK_CAPTURE(fn, name, path, format)->Unit(benchmark::kNanosecond)

PARSE_BENCH(ParseIntoReusedList, exif_copyright_jpeg, u"/$(EXIF)/{uint=0x8298}", kJpeg);
PARSE_BENCH(ParseIntoReusedList, exif_copyright_tiff, u"/$(EXIF)/{uint=0x8298}", kTiff);
PARSE_BENCH(ParseIntoReusedList, xmp_rights_jpeg, u"/$(XMP)/<xmpalt>dc:rights['x-default']", kJpeg);
PARSE_BENCH(ParseIntoReusedList, xmp_rights_tiff, u"/$(XMP)/<xmpalt>dc:rights['x-default']", kTiff);
PARSE_BENCH(ParseIntoReusedList, iptc_copyright_jpeg, u"/$(IPTC)/{int=116}", kJpeg);
PARSE_BENCH(ParseIntoReusedList, iptc_copyright_tiff, u"/$(IPTC)/{int=116}", kTiff);
PARSE_BENCH(ParseIntoWithFreshParser, xmp_rights_jpeg, u"/$(XMP)/<xmpalt>dc:rights['x-default']",
            kJpeg);

// The lookups behind every component; none may allocate.
void VocabularyLookups(benchmark::State& state) {
  const mxCOMNs::QuickLookUpTable* vocabulary = nullptr;
  // The vocabulary and the two indexes below are fetched before counting starts, so the loop holds
  // lookups alone.
  if (CMX_FAILED(mxCOMNs::QuickLookUpTable::Get(&vocabulary))) {
    state.SkipWithError("no vocabulary");
    return;
  }
  using mxCOMNs::QuickLookUpTable;
  const mxCOMNs::TableIndex* structure = vocabulary->FindTableIndex(mxCOMNs::kStructureTable);
  const mxCOMNs::MacroIndex* macros = vocabulary->FindMacroIndexForFormat(kJpeg);
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    // Six lookups make up one iteration, so the reported time and allocation count are for the
    // whole group, not for a single lookup.
    benchmark::DoNotOptimize(QuickLookUpTable::FindByName(structure, u"app1"));
    benchmark::DoNotOptimize(QuickLookUpTable::FindByCode(structure, 0x8769));
    benchmark::DoNotOptimize(QuickLookUpTable::FindChildById(structure, 145));
    benchmark::DoNotOptimize(vocabulary->FindKeyword(u"xmpalt"));
    benchmark::DoNotOptimize(QuickLookUpTable::FindMacro(macros, u"EXIF"));
    benchmark::DoNotOptimize(QuickLookUpTable::FindTypeName(u"uint"));
  }
  state.counters["allocs/iteration"] =
      static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(VocabularyLookups)->Unit(benchmark::kNanosecond);

}  // namespace
