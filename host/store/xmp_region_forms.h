// SPDX-License-Identifier: MIT
// The two XMP forms of a photo's regions, read into rectangles of the
// stored image (top-left corner and size, fractions) and written from them:
//   mwg-rs:Regions   mwg-rs:AppliedToDimensions (stDim:w, stDim:h,
//                    stDim:unit: the image the regions were drawn on) and
//                    mwg-rs:RegionList, a bag of regions with mwg-rs:Name,
//                    mwg-rs:Type and mwg-rs:Area (stArea:x and stArea:y the
//                    centre, stArea:w and stArea:h the size, stArea:unit
//                    normalized: fractions of the image; an area in pixels
//                    is of AppliedToDimensions)
//   MP:RegionInfo    MPRI:Regions, a bag of people with MPReg:Rectangle
//                    ("x, y, w, h": the top-left corner and the size,
//                    fractions) and MPReg:PersonDisplayName
// and the list of people shown, Iptc4xmpExt:PersonInImage. A region that
// is no rectangle (a point, a circle, a person named without an area) is
// kept as it is and left out of the list. Anything else a form holds that
// is no region (a number that is none, an area outside the image) is a
// fault: the form is read as far as it goes, and left as it is.
#ifndef CONCORD_HOST_XMP_REGION_FORMS_H_
#define CONCORD_HOST_XMP_REGION_FORMS_H_

#include <exiv2/exiv2.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/store/region_list.h"

namespace concord::store {

// The exiv2 key of the form's property ("Xmp.mwg-rs.Regions"), and of
// Iptc4xmpExt:PersonInImage.
const char* RegionFormKey(RegionForm form);
std::string PeopleShownKey();

RegionFormRead ReadRegionForm(const Exiv2::XmpData& xmp, RegionForm form);

// Writes the regions in place of the form's own (no regions and nothing
// kept aside erase the form); the regions it holds already keep whatever
// else they carry, and so do those kept aside and the form's other fields.
// mwg-rs gets AppliedToDimensions from applied when given, else keeps its
// own; MP takes the regions as they come (the caller gives it the faces).
// Whether anything changed; throws what exiv2 throws.
bool WriteRegionForm(Exiv2::XmpData* xmp, RegionForm form, const std::vector<ImageRegion>& regions,
                     const std::optional<ImageSize>& applied);

// Iptc4xmpExt:PersonInImage: nullopt when the file holds none.
std::optional<std::vector<std::string>> ReadPeopleShown(const Exiv2::XmpData& xmp);
// No names erase it; whether anything changed.
bool WritePeopleShown(Exiv2::XmpData* xmp, const std::vector<std::string>& names);

}  // namespace concord::store

#endif  // CONCORD_HOST_XMP_REGION_FORMS_H_
