// SPDX-License-Identifier: MIT
// Regions, the named areas of a photo: read from mwg-rs:Regions, or from
// MP:RegionInfo when mwg-rs holds no rectangle, written to mwg-rs always and
// to MP where the file has it (its faces), the faces' names kept among the
// people shown (Iptc4xmpExt:PersonInImage). The command shows and takes a
// rectangle as its top-left corner and its size, fractions of the image as
// shown, the orientation tag applied; the forms keep it of the image as
// stored. A form that holds what is no region is reported and left as it
// is, and so are all the regions.
#ifndef CONCORD_HOST_TOOL_REGION_IO_H_
#define CONCORD_HOST_TOOL_REGION_IO_H_

#include <string>

#include "host/store/exiv_store.h"
#include "host/tool/change_request.h"
#include "host/tool/form_snapshot.h"
#include "host/tool/property_io.h"

namespace concord::tool {

// The regions as read shows them, in concord's notation (region_list.h).
PropertyValue ReadRegions(store::ExivStore& store);

// Each region form the file holds, and the people shown beside them when a
// face has a name; the forms it lacks that are written to; the faults.
void SnapshotRegions(store::ExivStore& store, PropertyForms* forms);

// mwg-rs and MP agree when MP holds mwg-rs's faces, the same rectangles to
// within store::kSameArea; a region form and the people shown when every
// named face's name is among them.
bool RegionFormsAgree(Form a, const PropertyValue& va, Form b, const PropertyValue& vb);

// The trusted form's regions written to both forms, the faces' names added
// to the people shown; faulty regions are left alone.
bool BringRegionsIntoStep(store::ExivStore& store, std::string* reason);

// The user's regions, added, removed by name or renamed, the people shown
// following the faces' names.
bool ApplyRegionEdit(store::ExivStore& store, const Edit& edit, std::string* reason);
bool RemoveRegions(store::ExivStore& store, std::string* reason);

// A region given (NAME@X,Y,W,H[,TYPE]): its normal form, or why it is
// refused. A name given to --remove or --rename: the same, for a name.
std::string CheckRegion(std::u16string* value);
std::string CheckRegionName(std::u16string* value);

// The regions as JSON: an array of objects with Name, Type, X, Y, W, H and
// the Convention they are given in.
std::string RegionsJson(const PropertyValue& value);
inline constexpr const char* kRegionConvention = "top-left corner, fractions of the image as shown";

// Which form read takes the regions from, for -v.
std::string ExplainRegionsSource(const PropertyForms& forms);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_REGION_IO_H_
