// SPDX-License-Identifier: MIT
// The store's regions: mwg-rs:Regions and MP:RegionInfo read and written
// together, and the people shown.
#include <array>
#include <optional>
#include <vector>

#include "host/formats/tiff_tags.h"
#include "host/store/exiv_store.h"
#include "host/store/file_kind.h"
#include "host/store/store_exif.h"
#include "host/store/store_guard.h"
#include "host/store/store_state.h"
#include "host/store/store_xmp.h"
#include "host/store/xmp_region_forms.h"
#include "host/store/xmp_struct_path.h"

namespace concord::store {
namespace {

// The fault check, the removal and the sidecar check all walk this list, so the two forms are
// judged and erased together. SetRegions names each form itself when writing, because they do not
// get the same regions.
constexpr std::array<RegionForm, 2> kForms = {RegionForm::kMwg, RegionForm::kMicrosoft};

}  // namespace

// Gives the size held in the state when both sides are known, otherwise looks in the data of the
// file's own format. A side left at 0 means the size is unknown, so callers must test both before
// relying on it.
ExivStore::PixelSize ExivStore::ImagePixelSize() const {
  PixelSize size{state_->pixel_width, state_->pixel_height};
  if (size.width != 0 && size.height != 0) return size;
  // A JPEG's frame and a TIFF's first directory are read on load; the
  // other formats keep their size where this store reads them.
  try {
    if (state_->kind.FirstDirectoryIsTheImage()) {
      const ExifEntries& exif = state_->exif.data;
      const auto number = [&](uint16_t tag) -> std::optional<int64_t> {
        const ExifEntry* entry = exif.Find(TiffDirectoryId::kIfd0, tag);
        if (entry == nullptr) return std::nullopt;
        const std::vector<int64_t> numbers = entry->Integers(exif.BigEndian());
        if (numbers.empty()) return std::nullopt;
        return numbers.front();
      };
      const std::optional<int64_t> subfile = number(formats::tiff_tag::kNewSubfileType);
      const std::optional<int64_t> width = number(formats::tiff_tag::kImageWidth);
      // A missing subfile tag counts as the full image; any value but 0 leaves the size unknown
      // rather than reporting a preview's.
      const std::optional<int64_t> height = number(formats::tiff_tag::kImageLength);
      // A DNG's first directory may be a preview, not the image.
      const bool full = !subfile || *subfile == 0;
      // The range is checked before narrowing: a width of 0x100000001 would otherwise be cast to
      // 1.
      if (full && width && height && *width > 0 && *height > 0 && *width <= 0xFFFFFFFF &&
          *height <= 0xFFFFFFFF)
        return PixelSize{static_cast<uint32_t>(*width), static_cast<uint32_t>(*height)};
    } else if (state_->kind.container == Container::kWebp) {
      return PixelSize{state_->webp.width, state_->webp.height};
    } else if (state_->kind.container == Container::kPng && state_->png.ihdr.size() >= 16) {
      // Sixteen bytes are the least that hold both numbers: width at 8 to 11, height at 12 to 15.
      // Bytes 00 00 10 00 at 8 give 4096. Each byte is widened to unsigned before its shift, so
      // 0x80 or more in the top place does not pass through a signed int.
      const std::vector<uint8_t>& ihdr = state_->png.ihdr;  // length, type, then the size
      auto big_endian = [&](size_t at) {
        return uint32_t{ihdr[at]} << 24 | uint32_t{ihdr[at + 1]} << 16 |
               uint32_t{ihdr[at + 2]} << 8 | uint32_t{ihdr[at + 3]};
      };
      return PixelSize{big_endian(8), big_endian(12)};
    }
  } catch (const std::exception&) {
  }
  return size;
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
    // The size the form says it was made for is held against the image's. A mismatch becomes one
    // more fault, and SetRegions refuses to write while either form has one.
    if (read.applied) {
      const PixelSize size = ImagePixelSize();
      const std::string fault = ShapeFault(*read.applied, size.width, size.height);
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
  // An empty list is a removal. Finding nothing to remove counts as success here, since the file
  // is already as asked.
  if (regions.empty()) {
    const int32_t removed = RemoveRegions();
    return removed == STORE_S_NOTHING ? MX_S_OK : removed;
  }
  // One bad area refuses the whole list before any XMP is touched.
  for (const ImageRegion& region : regions) {
    if (!AreaFault(region.area).empty()) return STORE_E_BADVALUE;
  }
  return GuardedStoreCall([&]() -> int32_t {
    const Exiv2::XmpData& xmp = state_->xmp.Data();
    for (const RegionForm form : kForms) {
      if (!GetRegionForm(form).faults.empty()) return STORE_E_BADVALUE;
    }
    std::optional<ImageSize> applied;
    const PixelSize size = ImagePixelSize();
    if (size.width != 0 && size.height != 0)
      applied = ImageSize{double(size.width), double(size.height)};
    // The MWG form takes every region, the Microsoft form only faces: of three regions with two
    // faces, they get three and two.
    std::vector<ImageRegion> faces;
    for (const ImageRegion& region : regions) {
      if (region.type == kFaceType) faces.push_back(region);
    }
    // The Microsoft form is updated only where the file already has it; it is not added.
    const bool with_mp = HoldsXmpProperty(xmp, RegionFormKey(RegionForm::kMicrosoft));
    return EditXmp(state_.get(), [&](Exiv2::XmpData* data) {
      bool changed = WriteRegionForm(data, RegionForm::kMwg, regions, applied);
      // The write stands left of the ||, so it runs even when the first form has already changed.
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
    // The erase below reaches only the state's own XMP, so a form that is also in the embedded
    // data would remain there. Both forms are checked before either is erased, which keeps a
    // refusal from leaving half a removal.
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
    // Only clearing the names is refused over embedded ones; a list with names goes on to the
    // edit.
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
