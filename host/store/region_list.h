// SPDX-License-Identifier: MIT
// The named areas of a photo (faces, pets, focus areas, bar codes): a name,
// a type and a rectangle, its top-left corner and its size as fractions of
// the image's width and height. The forms keep rectangles of the image as
// stored; the orientation tag says how it is shown, and a person looking at
// the photo sees the rectangle turned or mirrored with it.
#ifndef CONCORD_HOST_REGION_LIST_H_
#define CONCORD_HOST_REGION_LIST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace concord::store {

// Fractions of the image: x and y of the top-left corner, w and h the size.
struct RegionArea {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

struct ImageRegion {
  std::string name;         // empty for an area nobody named
  std::string type;         // Face, Pet, Focus or BarCode
  RegionArea area;          // of the image as stored
  std::string description;  // mwg-rs:Description, kept along
};

// Areas that agree to within this are the same: the forms write their
// numbers to six decimals at least.
inline constexpr double kSameArea = 5e-5;
// How far past the image's edge an area may reach and still be taken for
// one that touches it: the rounding of another program's numbers.
inline constexpr double kEdgeSlack = 1e-6;

// Whether the area lies in the image: a positive size, the corner at or
// after 0 and the far edges at or before 1 (within kEdgeSlack); empty when
// it does, else a sentence saying what is wrong ("x + w is 1.2, past the
// right edge").
std::string AreaFault(const RegionArea& area);

bool SameArea(const RegionArea& a, const RegionArea& b, double tolerance = kSameArea);
bool SameRegion(const ImageRegion& a, const ImageRegion& b);

// The area as a viewer shows the image with the orientation tag's value
// (1 to 8; anything else as 1), and back.
RegionArea ShownArea(const RegionArea& stored, uint16_t orientation);
RegionArea StoredArea(const RegionArea& shown, uint16_t orientation);

// The region types, and a type given in any case in its written form
// ("face" -> "Face"); nullopt for another word.
std::optional<std::string> RegionType(std::string_view text);
inline constexpr const char* kFaceType = "Face";

// A fraction as the forms write it: six decimals, without trailing zeros
// ("0.35", "1", "0.333333").
std::string FractionText(double value);

// concord's notation of a region: "Ann@0.1,0.2,0.3,0.4,Face", the name
// (which may hold "@"), then x, y, w, h of the top-left corner, then the
// type (empty for a region of none: "Ann@0.1,0.2,0.3,0.4,"). ParseRegion
// takes the type as optional (Face) and refuses, with
// *why, anything but four numbers and a type, a size that is not positive
// and an area outside the image; with as_made (a text FormatRegion made of
// a region another program wrote) any type and any area are taken as they
// are, for such a region may have none of the four types or lie at the
// image's very edge, a rounding past it.
std::string FormatRegion(const ImageRegion& region);
std::optional<ImageRegion> ParseRegion(std::string_view text, std::string* why,
                                       bool as_made = false);

// The two XMP forms of the regions (their shapes: xmp_region_forms.h).
enum class RegionForm { kMwg, kMicrosoft };

// "mwg-rs:Regions", "MP:RegionInfo".
const char* RegionFormName(RegionForm form);
inline constexpr const char* kPersonInImageName = "Iptc4xmpExt:PersonInImage";

// The image size mwg-rs:AppliedToDimensions gives, in pixels.
struct ImageSize {
  double w = 0;
  double h = 0;
};

// Two sizes have the same shape when their width-to-height ratios differ
// by at most this fraction: a resized image keeps its shape to a pixel's
// rounding.
inline constexpr double kSameShape = 0.01;

// Empty when regions drawn on an image of the applied size fit an image of
// width x height pixels (the same shape, whatever the size); else a
// sentence saying they may not. Nothing is said when the image's size is
// not known (zeros).
std::string ShapeFault(const ImageSize& applied, uint32_t width, uint32_t height);

// One form as the file holds it.
struct RegionFormRead {
  RegionForm form = RegionForm::kMwg;
  bool present = false;
  std::vector<ImageRegion> regions;  // the rectangles, of the image as stored
  size_t kept_aside = 0;             // regions that are no rectangle
  std::optional<ImageSize> applied;  // mwg-rs only
  std::vector<std::string> faults;   // sentences, each naming the form
};

}  // namespace concord::store

#endif  // CONCORD_HOST_REGION_LIST_H_
