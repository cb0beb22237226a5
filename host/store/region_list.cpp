// SPDX-License-Identifier: MIT
#include "host/store/region_list.h"

#include <charconv>
#include <cmath>

#include "host/formats/ascii_case.h"

namespace concord::store {
namespace {

// Converts image regions to text and back, tests whether their rectangles fit the image, and
// carries rectangles between the stored and the shown orientation. FormatRegion and ParseRegion
// are two halves of one notation: the parser splits the text, reads the numbers through
// ParseNumber, settles the type with RegionType and lastly puts the area to AreaFault. The fault
// functions answer with a sentence, empty when there is nothing to say. No state is kept between
// calls.
constexpr const char* kTypes[] = {"Face", "Pet", "Focus", "BarCode"};

// A point of the stored image seen through the orientation: where it lands
// on the image as shown. The eight values each map the unit square onto
// itself, turning or mirroring it.
void Shown(uint16_t orientation, double u, double v, double* su, double* sv) {
  switch (orientation) {
    case 2:  // mirrored left to right
      *su = 1 - u, *sv = v;
      return;
    case 3:  // turned half a turn
      *su = 1 - u, *sv = 1 - v;
      return;
    case 4:  // mirrored top to bottom
      *su = u, *sv = 1 - v;
      return;
    case 5:  // the first row on the left, the first column at the top
      *su = v, *sv = u;
      return;
    case 6:  // turned a quarter clockwise to be shown
      *su = 1 - v, *sv = u;
      return;
    case 7:  // the first row on the right, the first column at the bottom
      *su = 1 - v, *sv = 1 - u;
      return;
    case 8:  // turned a quarter counter-clockwise to be shown
      *su = v, *sv = 1 - u;
      return;
    default:
      *su = u, *sv = v;
  }
}

// The inverse of each: 6 and 8 undo each other, every other is its own.
uint16_t Inverse(uint16_t orientation) {
  if (orientation == 6) return 8;
  if (orientation == 8) return 6;
  return orientation;
}

// Two opposite corners are enough, since each orientation keeps the sides parallel to the axes.
// They may land swapped, so the smaller coordinates give the new top-left corner and the absolute
// differences the size. With orientation 6, the area 0.1, 0.2, 0.3, 0.4 has corners (0.1, 0.2) and
// (0.4, 0.6), which land on (0.8, 0.1) and (0.4, 0.4): the result is 0.4, 0.1, 0.4, 0.3.
RegionArea Through(const RegionArea& area, uint16_t orientation) {
  double ax = 0, ay = 0, bx = 0, by = 0;
  Shown(orientation, area.x, area.y, &ax, &ay);
  Shown(orientation, area.x + area.w, area.y + area.h, &bx, &by);
  RegionArea out;
  out.x = std::min(ax, bx);
  out.y = std::min(ay, by);
  out.w = std::fabs(bx - ax);
  out.h = std::fabs(by - ay);
  return out;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so a
// message can show an excess that six decimals would round away.
std::string Number(double value) {
  char buffer[64];
  const auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, done.ptr);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> ParseNumber(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto done =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // from_chars stops at the first character it cannot use, so the end is compared too: "0.5x"
  // would otherwise pass as 0.5. It also reads "inf" and "nan", which isfinite turns away.
  if (done.ec != std::errc() || done.ptr != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

std::string AreaFault(const RegionArea& area) {
  // Written as negations so that a NaN size, for which every comparison is false, is refused as
  // well.
  if (!(area.w > 0) || !(area.h > 0)) {
    return "its size " + Number(area.w) + " x " + Number(area.h) + " is not positive";
  }
  if (area.x < -kEdgeSlack || area.y < -kEdgeSlack) {
    return "its corner " + Number(area.x) + ", " + Number(area.y) +
           " lies before the image's top-left corner (0, 0)";
  }
  if (area.x + area.w > 1 + kEdgeSlack) {
    return "x + w is " + Number(area.x + area.w) + ", past the image's right edge (1)";
  }
  if (area.y + area.h > 1 + kEdgeSlack) {
    return "y + h is " + Number(area.y + area.h) + ", past the image's bottom edge (1)";
  }
  return {};
}

bool SameArea(const RegionArea& a, const RegionArea& b, double tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.w - b.w) <= tolerance && std::fabs(a.h - b.h) <= tolerance;
}

// The description takes no part: regions that differ only there count as the same.
bool SameRegion(const ImageRegion& a, const ImageRegion& b) {
  return a.name == b.name && a.type == b.type && SameArea(a.area, b.area);
}

RegionArea ShownArea(const RegionArea& stored, uint16_t orientation) {
  return Through(stored, orientation);
}

RegionArea StoredArea(const RegionArea& shown, uint16_t orientation) {
  return Through(shown, Inverse(orientation));
}

std::optional<std::string> RegionType(std::string_view text) {
  for (const char* type : kTypes) {
    if (formats::EqualsIgnoringAsciiCase(text, type)) return std::string(type);
  }
  return std::nullopt;
}

std::string FractionText(double value) {
  if (value == 0) return "0";  // no "-0"
  char buffer[64];
  const auto done =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  // Six decimals are written at first, so there is a point at which the stripping of zeros stops:
  // "10.000000" becomes "10." and then "10", not "1".
  std::string text(buffer, done.ptr);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A tiny negative value such as -0.0000001 is rounded to "-0.000000" and trimmed to "-0".
  if (text == "-0") return "0";
  return text;
}

std::string FormatRegion(const ImageRegion& region) {
  return region.name + "@" + FractionText(region.area.x) + "," + FractionText(region.area.y) + "," +
         FractionText(region.area.w) + "," + FractionText(region.area.h) + "," + region.type;
}

std::optional<ImageRegion> ParseRegion(std::string_view text, std::string* why, bool as_made) {
  // Splitting at the last "@" keeps the name "a@b" whole in "a@b@0,0,1,1".
  const size_t at = text.rfind('@');
  if (at == std::string_view::npos) {
    *why = "wants NAME@X,Y,W,H[,TYPE]";
    return std::nullopt;
  }
  ImageRegion region;
  region.name = std::string(as_made ? text.substr(0, at) : Trim(text.substr(0, at)));
  std::vector<std::string_view> parts;
  std::string_view rest = text.substr(at + 1);
  for (;;) {
    const size_t comma = rest.find(',');
    // Without a comma this takes all that is left. Empty parts are kept, which tells an empty type
    // from an absent one: "0,0,1,1," gives five parts and no type, "0,0,1,1" four parts and Face.
    parts.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (parts.size() != 4 && parts.size() != 5) {
    *why = "wants NAME@X,Y,W,H[,TYPE]: four numbers, then perhaps a type";
    return std::nullopt;
  }
  double numbers[4];
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<double> number = ParseNumber(parts[i]);
    if (!number) {
      *why =
          "'" + std::string(Trim(parts[i])) + "' is not a number (X,Y,W,H are decimal fractions)";
      return std::nullopt;
    }
    numbers[i] = *number;
  }
  region.area = RegionArea{numbers[0], numbers[1], numbers[2], numbers[3]};
  region.type = kFaceType;
  if (parts.size() == 5 && (as_made || Trim(parts[4]).empty())) {
    // A region of no type, as another program may have drawn one, is
    // written with an empty last item, and read back so.
    region.type = std::string(as_made ? parts[4] : Trim(parts[4]));
  } else if (parts.size() == 5) {
    const std::optional<std::string> type = RegionType(Trim(parts[4]));
    if (!type) {
      *why = "'" + std::string(Trim(parts[4])) + "' is no region type (Face, Pet, Focus, BarCode)";
      return std::nullopt;
    }
    region.type = *type;
  }
  if (std::string fault = AreaFault(region.area); !fault.empty() && !as_made) {
    *why = "the area is not inside the image: " + fault;
    return std::nullopt;
  }
  return region;
}

std::string ShapeFault(const ImageSize& applied, uint32_t width, uint32_t height) {
  // Returning here for unknown sizes also keeps zeros out of the two divisions below.
  if (width == 0 || height == 0 || applied.w <= 0 || applied.h <= 0) return {};
  const double drawn = applied.w / applied.h;
  const double now = static_cast<double>(width) / height;
  // The tolerance scales with the present ratio: for 4000 x 3000 it is about 0.0133 around 1.3333,
  // so regions drawn on 1024 x 768 pass and those drawn on 1920 x 1080 (1.7778) do not.
  if (std::fabs(drawn - now) <= kSameShape * now) return {};
  return "its regions were drawn on an image of " + Number(applied.w) + " x " + Number(applied.h) +
         " pixels, whose shape is not this image's (" + std::to_string(width) + " x " +
         std::to_string(height) + " as stored): they may not fit it";
}

const char* RegionFormName(RegionForm form) {
  return form == RegionForm::kMwg ? "mwg-rs:Regions" : "MP:RegionInfo";
}

}  // namespace concord::store
