// SPDX-License-Identifier: MIT
// Exif and TIFF tag values and variants: each TIFF field type crosses as the
// variant type of the same number, ASCII as text, and a text written to a
// numeric tag is read as that tag's numbers.
#ifndef CONCORD_HOST_EXIF_VALUES_H_
#define CONCORD_HOST_EXIF_VALUES_H_

#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <memory>

#include "concord/concord.h"
#include "host/store/exif_entries.h"
#include "host/store/store_path.h"

namespace concord::store {

// The exiv2 group of a tag directory: "Image", "Photo" or "GPSInfo".
const char* ExifGroupOf(StoreForm form);

// Tags that describe the image data or lead to other directories and
// forms: the store never writes or removes them.
bool IsProtectedTag(StoreForm form, uint16_t tag);

// Puts the tag's value into the variant. ASCII gives text (UTF-8 when
// valid, else Latin-1, up to the first NUL); BYTE, SHORT, LONG, SBYTE,
// SSHORT, SLONG, FLOAT and DOUBLE give the matching number types, a
// scalar for one element; RATIONAL and SRATIONAL give the 64-bit word
// numerator | denominator << 32; UNDEFINED and anything else give an
// Undefined array of the bytes.
int32_t ExifEntryToVariant(const ExifEntry& entry, bool big_endian, CmxVariant_i* out);

// The value to store for a variant at a tag whose type is target (the
// tag's present type, or its registered one). STORE_E_BADVALUE when the
// variant cannot become such a value.
int32_t VariantToExifValue(CmxVariant_i* in, Exiv2::TypeId target,
                           std::unique_ptr<Exiv2::Value>* out);

}  // namespace concord::store

#endif  // CONCORD_HOST_EXIF_VALUES_H_
