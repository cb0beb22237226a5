// SPDX-License-Identifier: MIT
// The store's regions: mwg-rs:Regions and MP:RegionInfo read and written
// together, and the people shown.
#include <array>

#include "host/store/exiv_store.h"
#include "host/store/store_guard.h"
#include "host/store/store_state.h"
#include "host/store/store_xmp.h"
#include "host/store/xmp_region_forms.h"
#include "host/store/xmp_struct_path.h"

namespace concord::store {
namespace {

constexpr std::array<RegionForm, 2> kForms = {RegionForm::kMwg, RegionForm::kMicrosoft};

}  // namespace

ExivStore::PixelSize ExivStore::ImagePixelSize() const {
  return PixelSize{state_->pixel_width, state_->pixel_height};
}

RegionFormRead ExivStore::GetRegionForm(RegionForm form) const {
  try {
    const Exiv2::XmpData& xmp = state_->xmp.Data();
    if (!state_->xmp.HoldsGroup(form == RegionForm::kMwg ? "mwg-rs" : "MP")) {
      RegionFormRead none;
      none.form = form;
      return none;
    }
    RegionFormRead read = ReadRegionForm(xmp, form);
    if (read.applied) {
      const std::string fault =
          ShapeFault(*read.applied, state_->pixel_width, state_->pixel_height);
      if (!fault.empty()) read.faults.push_back(std::string(RegionFormName(form)) + ": " + fault);
    }
    return read;
  } catch (const std::exception&) {
    RegionFormRead none;
    none.form = form;
    return none;
  }
}

int32_t ExivStore::SetRegions(const std::vector<ImageRegion>& regions) {
  if (regions.empty()) {
    const int32_t removed = RemoveRegions();
    return removed == STORE_S_NOTHING ? MX_S_OK : removed;
  }
  for (const ImageRegion& region : regions) {
    if (!AreaFault(region.area).empty()) return STORE_E_BADVALUE;
  }
  return GuardedStoreCall([&]() -> int32_t {
    const Exiv2::XmpData& xmp = state_->xmp.Data();
    for (const RegionForm form : kForms) {
      if (!GetRegionForm(form).faults.empty()) return STORE_E_BADVALUE;
    }
    std::optional<ImageSize> applied;
    if (state_->pixel_width != 0 && state_->pixel_height != 0)
      applied = ImageSize{double(state_->pixel_width), double(state_->pixel_height)};
    std::vector<ImageRegion> faces;
    for (const ImageRegion& region : regions) {
      if (region.type == kFaceType) faces.push_back(region);
    }
    const bool with_mp = HoldsXmpProperty(xmp, RegionFormKey(RegionForm::kMicrosoft));
    return EditXmp(state_.get(), [&](Exiv2::XmpData* data) {
      bool changed = WriteRegionForm(data, RegionForm::kMwg, regions, applied);
      if (with_mp)
        changed = WriteRegionForm(data, RegionForm::kMicrosoft, faces, std::nullopt) || changed;
      return changed;
    });
  });
}

int32_t ExivStore::RemoveRegions() {
  return GuardedStoreCall([&]() -> int32_t {
    bool held = false;
    for (const RegionForm form : kForms)
      held = held || HoldsXmpProperty(state_->xmp.Data(), RegionFormKey(form));
    if (!held) return STORE_S_NOTHING;
    if (state_->sidecar) {
      for (const RegionForm form : kForms) {
        if (HoldsXmpProperty(state_->sidecar->embedded, RegionFormKey(form))) {
          state_->sidecar->left_xmp = true;
          return STORE_E_READONLY;
        }
      }
    }
    return EditXmp(state_.get(), [](Exiv2::XmpData* data) {
      bool changed = false;
      for (const RegionForm form : kForms)
        changed = EraseXmpProperty(data, RegionFormKey(form)) || changed;
      return changed;
    });
  });
}

std::optional<std::vector<std::string>> ExivStore::GetPeopleShown() const {
  try {
    return ReadPeopleShown(state_->xmp.Data());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int32_t ExivStore::SetPeopleShown(const std::vector<std::string>& names) {
  return GuardedStoreCall([&]() -> int32_t {
    if (names.empty() && state_->sidecar &&
        HoldsXmpProperty(state_->sidecar->embedded, PeopleShownKey())) {
      state_->sidecar->left_xmp = true;
      return STORE_E_READONLY;
    }
    return EditXmp(state_.get(),
                   [&](Exiv2::XmpData* data) { return WritePeopleShown(data, names); });
  });
}

}  // namespace concord::store
