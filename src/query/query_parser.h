// SPDX-License-Identifier: MIT
// Turns query path text into a block list, one block per path component,
// resolving names through the vocabulary and macros through the format's
// macro table. A plain object made where it is used; one parse at a time.
#ifndef CONCORD_QUERY_QUERY_PARSER_H_
#define CONCORD_QUERY_QUERY_PARSER_H_

#include <cstdint>

#include "concord/concord.h"

namespace mxCOMNs {

class TableIndex;

class CmxQueryParser {
 public:
  // Creates the process-wide vocabulary if it does not exist yet; a failure
  // there is retried by the first parse.
  CmxQueryParser() noexcept;
  virtual ~CmxQueryParser();
  CmxQueryParser(const CmxQueryParser&) = delete;
  CmxQueryParser& operator=(const CmxQueryParser&) = delete;

  // Parses text into a new list returned in out with one reference. A null
  // text or out gives MX_E_POINTER; on any failure no list survives.
  int32_t Parse(const char16_t* text, CmxPathBlockList_i** out, uint32_t format_code) noexcept;

  // Parses text into list, which is cleared first. A failure in the option
  // prefix or in macro expansion leaves list as it was; any later failure
  // leaves it empty with its cursor at 0.
  int32_t ParseInto(const char16_t* text, CmxPathBlockList_i* list, uint32_t format_code) noexcept;

 private:
  class Run;
  friend class Run;

  int32_t ParseText(const char16_t* text, CmxPathBlockList_i* list, uint32_t format_code) noexcept;
  // Back to the structure table, the table every path starts in.
  void ResetTables() noexcept;

  const TableIndex* current_table_ = nullptr;  // where the next name is looked up
  const TableIndex* next_table_ = nullptr;     // chosen by the component being parsed
};

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_QUERY_PARSER_H_
