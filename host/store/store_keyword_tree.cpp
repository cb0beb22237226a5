// SPDX-License-Identifier: MIT
// The store's keyword tree: the four XMP forms read and written together.
#include <array>

#include "host/store/exiv_store.h"
#include "host/store/store_guard.h"
#include "host/store/store_state.h"
#include "host/store/store_xmp.h"
#include "host/store/xmp_keyword_forms.h"
#include "host/store/xmp_struct_path.h"

namespace concord::store {
namespace {

constexpr std::array<KeywordForm, 4> kForms = {KeywordForm::kLightroom, KeywordForm::kMwg,
                                               KeywordForm::kDigiKam, KeywordForm::kMicrosoft};

// Whether the form is to be written: always, or because the file holds it.
bool Writes(const Exiv2::XmpData& xmp, KeywordForm form) {
  return AlwaysWritten(form) || HoldsXmpProperty(xmp, KeywordFormKey(form));
}

}  // namespace

std::vector<KeywordFormRead> ExivStore::GetKeywordForms() const {
  std::vector<KeywordFormRead> forms;
  try {
    const Exiv2::XmpData& xmp = state_->xmp.Data();
    const XmpPacket& packet = state_->xmp;
    if (!packet.HoldsGroup("lr") && !packet.HoldsGroup("mwg-kw") && !packet.HoldsGroup("digiKam") &&
        !packet.HoldsGroup("MicrosoftPhoto")) {
      for (const KeywordForm form : kForms) forms.push_back(KeywordFormRead{form, false, {}, {}});
      return forms;
    }
    for (const KeywordForm form : kForms) forms.push_back(ReadKeywordForm(xmp, form));
  } catch (const std::exception&) {
    forms.clear();
  }
  return forms;
}

int32_t ExivStore::SetKeywordTree(const std::vector<KeywordPath>& paths) {
  if (paths.empty()) {
    const int32_t removed = RemoveKeywordTree();
    return removed == STORE_S_NOTHING ? MX_S_OK : removed;
  }
  return GuardedStoreCall([&]() -> int32_t {
    const Exiv2::XmpData& xmp = state_->xmp.Data();
    std::vector<KeywordForm> written;
    for (const KeywordForm form : kForms) {
      if (!Writes(xmp, form)) continue;
      const KeywordFormRead now = ReadKeywordForm(xmp, form);
      if (!now.faults.empty()) return STORE_E_BADVALUE;
      const char separator = KeywordFormSeparator(form);
      bool spellable = true;
      for (const KeywordPath& path : paths) {
        if (path.empty()) return STORE_E_BADVALUE;
        spellable = spellable && !(separator != 0 && HoldsSeparator(path, separator));
      }
      if (!spellable) {
        // A form that already spells the tree as well as it can is left
        // so; any other change of it would split a level.
        if (!now.present || !SpelledAlike(now.paths, paths, separator)) return STORE_E_BADVALUE;
        continue;
      }
      written.push_back(form);
    }
    return EditXmp(state_.get(), [&](Exiv2::XmpData* data) {
      bool changed = false;
      for (const KeywordForm form : written)
        changed = WriteKeywordForm(data, form, paths) || changed;
      return changed;
    });
  });
}

int32_t ExivStore::RemoveKeywordTree() {
  return GuardedStoreCall([&]() -> int32_t {
    bool held = false;
    for (const KeywordForm form : kForms)
      held = held || HoldsXmpProperty(state_->xmp.Data(), KeywordFormKey(form));
    if (!held) return STORE_S_NOTHING;
    if (state_->sidecar) {
      // Removed from the sidecar, the original's own tree would be read again.
      for (const KeywordForm form : kForms) {
        if (HoldsXmpProperty(state_->sidecar->embedded, KeywordFormKey(form))) {
          state_->sidecar->left_xmp = true;
          return STORE_E_READONLY;
        }
      }
    }
    return EditXmp(state_.get(), [](Exiv2::XmpData* data) {
      bool changed = false;
      for (const KeywordForm form : kForms)
        changed = EraseXmpProperty(data, KeywordFormKey(form)) || changed;
      return changed;
    });
  });
}

}  // namespace concord::store
