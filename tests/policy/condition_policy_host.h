// SPDX-License-Identifier: MIT
// The host side of the condition tests: a real policy object made through
// the library's entry point, with its family's real condition table, an
// in-memory store for one file, and the helpers that fill the file form by
// form and say what each form holds afterwards. The tables of the read
// precedence, the writes and the removals of the general-pattern conditions
// are run by the checks here, so every condition is held to the same rows.
#ifndef CONCORD_TESTS_POLICY_CONDITION_POLICY_HOST_H_
#define CONCORD_TESTS_POLICY_CONDITION_POLICY_HOST_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "runtime/com_ptr.h"
#include "support/host_iim_block.h"
#include "support/host_variant.h"
#include "support/iim_digest_item.h"
#include "support/leak_check.h"
#include "support/memory_store.h"
#include "support/policy_access.h"
#include "support/result_assert.h"

namespace concord_test {

// The three forms of a property, as bits of a set of forms.
enum Form : unsigned { kNoForm = 0, kExifForm = 1, kIptcForm = 2, kXmpForm = 4 };
using Forms = unsigned;
inline constexpr Forms kAllForms = kExifForm | kIptcForm | kXmpForm;

inline const char* FormText(Form form) {
  switch (form) {
    case kExifForm:
      return "Exif";
    case kIptcForm:
      return "IPTC";
    case kXmpForm:
      return "XMP";
    case kNoForm:
      break;
  }
  return "none";
}

inline void PrintTo(Form form, std::ostream* os) { *os << FormText(form); }

inline std::string FormsText(Forms forms) {
  std::string out;
  for (Form form : {kExifForm, kIptcForm, kXmpForm}) {
    if ((forms & form) == 0) continue;
    if (!out.empty()) out += "+";
    out += FormText(form);
  }
  return out.empty() ? "nothing" : out;
}

inline std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

inline std::u16string Widen(const char* text) {
  return std::u16string(text, text + std::strlen(text));
}

// A condition's paths, the texts a host queries it with, and the store's
// keys for them. A form the condition lacks has no path.
struct ConditionPaths {
  const char* name;
  const char16_t* exif;
  const char16_t* iptc;
  const char16_t* xmp;
  const char* exif_key;
  const char* iptc_key;
  const char* xmp_key;

  const char16_t* PathOf(Form form) const {
    return form == kExifForm ? exif : form == kIptcForm ? iptc : form == kXmpForm ? xmp : nullptr;
  }
  const char* KeyOf(Form form) const {
    return form == kExifForm ? exif_key : form == kIptcForm ? iptc_key : xmp_key;
  }
  Forms Has() const {
    return (exif != nullptr ? kExifForm : 0u) | (iptc != nullptr ? kIptcForm : 0u) |
           (xmp != nullptr ? kXmpForm : 0u);
  }
};

inline void PrintTo(const ConditionPaths& paths, std::ostream* os) { *os << paths.name; }

// What the file's IPTC digest says about its IIM block.
enum class DigestState { kNone, kUnreadable, kDiffers, kMatches };

inline const char* DigestText(DigestState state) {
  switch (state) {
    case DigestState::kNone:
      return "no digest";
    case DigestState::kUnreadable:
      return "block unreadable";
    case DigestState::kDiffers:
      return "digest differs";
    case DigestState::kMatches:
      return "digest matches";
  }
  return "?";
}

class ConditionPolicyHost {
 public:
  // The family's table is built by a first policy before the test holds
  // anything, so its parsed paths, which live until unload, are the leak
  // check's baseline; then the test's own policy selects the same table.
  void SelectTable(uint16_t format) {
    {
      mxCOMNs::CmxPtr<CmxConcord_i> builder;
      ASSERT_HR(MX_S_OK, NewPolicy(builder));
      ASSERT_HR(MX_S_OK, builder->SetFormatCode(format));
    }
    AcceptPersistentObjects();
    ASSERT_HR(MX_S_OK, NewFactory(factory_));
    ASSERT_HR(MX_S_OK, factory_->CreatePolicy(nullptr, policy_.Put()));
    ASSERT_HR(MX_S_OK, policy_->SetFormatCode(format));
    store_.SetFormatCode(format);
  }

  // The form's own text: which form a read took its value from shows in
  // the text it hands back.
  static const char16_t* TextOf(Form form) {
    return form == kExifForm ? u"Exif text" : form == kIptcForm ? u"IPTC text" : u"XMP text";
  }

  // Each form of `forms` holds the property with `text` (its own TextOf
  // when null). A file holding the IPTC form has an IIM block, and the
  // digest item is stored as `digest` names.
  void Fill(const ConditionPaths& paths, Forms forms, DigestState digest,
            const char16_t* text = nullptr) {
    for (Form form : {kExifForm, kIptcForm, kXmpForm}) {
      if ((forms & form) == 0 || paths.PathOf(form) == nullptr) continue;
      ASSERT_HR(MX_S_OK, store_.PutText(paths.PathOf(form), text != nullptr ? text : TextOf(form)));
    }
    const std::vector<uint8_t> iim = {0x1c, 0x02, 0x5a, 0x00, 0x04, 'i', 'p', 't', 'c'};
    if ((forms & kIptcForm) != 0) {
      block_.SetSerialisation(iim);
      store_.SetIimBlock(&block_);
    }
    switch (digest) {
      case DigestState::kNone:
        break;
      case DigestState::kUnreadable:
        block_.SetSerializeResult(MX_E_FAIL);
        ASSERT_HR(MX_S_OK, StoreIimDigestOf(store_, iim));
        break;
      case DigestState::kDiffers:
        ASSERT_HR(MX_S_OK, StoreIimDigestOf(store_, {1, 2, 3}));
        break;
      case DigestState::kMatches:
        ASSERT_HR(MX_S_OK, StoreIimDigestOf(store_, iim));
        break;
    }
  }

  // The forms of the property that hold an item now.
  Forms Holding(const ConditionPaths& paths) {
    Forms forms = kNoForm;
    for (Form form : {kExifForm, kIptcForm, kXmpForm}) {
      if (paths.PathOf(form) != nullptr && store_.Has(paths.PathOf(form))) forms |= form;
    }
    return forms;
  }

  // The property's forms that op reached, in call order; calls on items
  // that are not the property's (roots, the digest) are left out.
  std::vector<Form> FormsReached(const ConditionPaths& paths, StoreOp op) const {
    std::vector<Form> reached;
    for (const std::string& key : store_.KeysOf(op)) {
      for (Form form : {kExifForm, kIptcForm, kXmpForm}) {
        if (paths.PathOf(form) != nullptr && key == paths.KeyOf(form)) reached.push_back(form);
      }
    }
    return reached;
  }

  // Whether the request touched the file at all: a format-code query for
  // parsing the path is not a touch.
  size_t Touches() const {
    return store_.CountCalls(StoreOp::kGetValue) + store_.CountCalls(StoreOp::kSetValue) +
           store_.CountCalls(StoreOp::kRemoveValue) + store_.CountCalls(StoreOp::kExists) +
           store_.CountCalls(StoreOp::kPrepareRatingWrite);
  }

 protected:
  HostIimBlock block_;  // declared first: the store gives its reference back first
  MemoryStore store_;
  mxCOMNs::CmxPtr<CmxConcordFactory_i> factory_;
  mxCOMNs::CmxPtr<CmxConcord_i> policy_;
};

// --- the general-pattern rows
// ---------------------------------------------------------------------

// A read with `holding` forms holding their own texts, through each of the
// condition's forms in turn; `source` is the form whose text comes back
// (none: the variant is left empty and `result` is the read's failure).
struct ReadCase {
  Forms holding;
  DigestState digest;
  Form source;
  int32_t result;
};

inline void PrintTo(const ReadCase& row, std::ostream* os) {
  *os << FormsText(row.holding) << ", " << DigestText(row.digest) << " -> " << FormText(row.source);
}

// A write of a new text through `queried` into a file whose `file_has`
// forms hold an old text; `written` lists the forms set, in call order.
struct WriteCase {
  Form queried;
  Forms file_has;
  std::vector<Form> written;
  int32_t result;
  Form failing = kNoForm;  // this form's store refuses the write
};

inline void PrintTo(const WriteCase& row, std::ostream* os) {
  *os << "via " << FormText(row.queried) << " into " << FormsText(row.file_has);
  if (row.failing != kNoForm) *os << ", " << FormText(row.failing) << " refusing";
}

// A removal through `queried` from a file whose `file_has` forms hold the
// property; `attempted` lists the forms the store was asked to remove, in
// call order; `failing` forms refuse.
struct RemoveCase {
  Form queried;
  Forms file_has;
  Forms failing;
  std::vector<Form> attempted;
  int32_t result;
};

inline void PrintTo(const RemoveCase& row, std::ostream* os) {
  *os << "via " << FormText(row.queried) << " from " << FormsText(row.file_has);
  if (row.failing != 0) *os << ", " << FormsText(row.failing) << " refusing";
}

// The store's code for a refused change.
inline constexpr int32_t kRefused = static_cast<int32_t>(0x80300098u);

// The checks themselves; the suites run them per condition, row and format.
class GeneralPatternChecks : public ConditionPolicyHost {
 public:
  void CheckRead(const ConditionPaths& paths, const ReadCase& row) {
    Fill(paths, row.holding, row.digest);
    for (Form queried : {kExifForm, kIptcForm, kXmpForm}) {
      if (paths.PathOf(queried) == nullptr) continue;
      SCOPED_TRACE(std::string("queried through ") + FormText(queried));
      store_.ClearCalls();
      HostVariant value(u"left over");
      EXPECT_HR(row.result, policy_->ReadText(paths.PathOf(queried), &store_, &value));
      if (row.source != kNoForm) {
        EXPECT_EQ(value.AsText(), TextOf(row.source));
      } else {
        EXPECT_EQ(value.Type(), CMX_VT_EMPTY);
      }
      EXPECT_EQ(store_.CountCalls(StoreOp::kSetValue) + store_.CountCalls(StoreOp::kRemoveValue),
                0u);
      EXPECT_EQ(Holding(paths), row.holding & paths.Has());
    }
  }

  void CheckWrite(const ConditionPaths& paths, const WriteCase& row) {
    Fill(paths, row.file_has, DigestState::kNone, u"old");
    if (row.failing != kNoForm)
      store_.FailOn(StoreOp::kSetValue, paths.PathOf(row.failing), kRefused);
    store_.ClearCalls();
    HostVariant value(u"new");
    EXPECT_HR(row.result, policy_->WriteText(paths.PathOf(row.queried), &store_, &value));
    EXPECT_EQ(FormsReached(paths, StoreOp::kSetValue).size(),
              row.written.size() + (row.failing != kNoForm ? 1u : 0u));
    for (Form form : {kExifForm, kIptcForm, kXmpForm}) {
      if (paths.PathOf(form) == nullptr) continue;
      SCOPED_TRACE(FormText(form));
      bool written = false;
      for (Form w : row.written) written = written || w == form;
      if (written) {
        EXPECT_EQ(store_.TextAt(paths.PathOf(form)), u"new");
      } else if ((row.file_has & form) != 0) {
        EXPECT_EQ(store_.TextAt(paths.PathOf(form)), u"old");
      } else {
        EXPECT_FALSE(store_.Has(paths.PathOf(form)));
      }
    }
    // The order of the successful writes.
    std::vector<Form> order;
    for (Form form : FormsReached(paths, StoreOp::kSetValue)) {
      if (form != row.failing) order.push_back(form);
    }
    EXPECT_EQ(order, row.written);
    // The caller's value is its input and is never changed.
    EXPECT_EQ(value.Type(), CMX_VT_TEXT);
    EXPECT_EQ(value.AsText(), u"new");
  }

  void CheckRemove(const ConditionPaths& paths, const RemoveCase& row) {
    Fill(paths, row.file_has, DigestState::kNone);
    for (Form form : {kExifForm, kIptcForm, kXmpForm}) {
      if ((row.failing & form) != 0) {
        store_.FailOn(StoreOp::kRemoveValue, paths.PathOf(form), kRefused);
      }
    }
    store_.ClearCalls();
    EXPECT_HR(row.result, policy_->RemoveText(paths.PathOf(row.queried), &store_));
    EXPECT_EQ(FormsReached(paths, StoreOp::kRemoveValue), row.attempted);
    // What was refused stays; everything else of the property is gone.
    EXPECT_EQ(Holding(paths), row.file_has & row.failing & paths.Has());
  }
};

}  // namespace concord_test

#endif  // CONCORD_TESTS_POLICY_CONDITION_POLICY_HOST_H_
