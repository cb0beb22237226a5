// SPDX-License-Identifier: MIT
// A condition's three form paths and which forms a write may create, built
// on the stack for one request and handed to the general algorithm, so the
// algorithm never reads a condition's members.
#ifndef CONCORD_POLICY_FORM_PATHS_H_
#define CONCORD_POLICY_FORM_PATHS_H_

#include <cstdint>

#include "concord/concord.h"

namespace ConcordNs {

// The form a read took its value from.
enum ReadSource : int32_t {
  kReadSourceNone = -1,
  kReadSourceExif = 1,
  kReadSourceXmp = 2,
  kReadSourceIptc = 3,
};

// The form a value is converted for.
enum MetadataForm : int32_t {
  kFormExif = 1,
  kFormXmp = 2,
  kFormIptc = 3,
};

// The paths are borrowed from the condition and may be null: a form without
// a path is a form the condition does not have.
struct FormPaths {
  CmxPathBlockList_i* exifPath = nullptr;
  CmxPathBlockList_i* iptcPath = nullptr;
  CmxPathBlockList_i* xmpPath = nullptr;
  bool createExif = false;
  bool createIptc = false;
  bool createXmp = false;
  // A non-creating Exif write asks whether "/$(IFD)" exists instead of
  // "/$(EXIF)": for tags of the first image directory.
  bool exifInIfd0 = false;

  // Only the primary form may be created: the first of Exif, XMP, IPTC (in
  // this order) that has a path. Every other form is written only when the
  // file already has it.
  static FormPaths WithPrimaryForm(CmxPathBlockList_i* exif, CmxPathBlockList_i* iptc,
                                   CmxPathBlockList_i* xmp, bool exif_in_ifd0 = false) {
    FormPaths paths;
    paths.exifPath = exif;
    paths.iptcPath = iptc;
    paths.xmpPath = xmp;
    paths.createExif = exif != nullptr;
    paths.createXmp = exif == nullptr && xmp != nullptr;
    paths.createIptc = exif == nullptr && xmp == nullptr && iptc != nullptr;
    paths.exifInIfd0 = exif_in_ifd0;
    return paths;
  }
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_FORM_PATHS_H_
