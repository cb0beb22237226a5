// SPDX-License-Identifier: MIT
#include "host/tool/messages.h"

#include <cinttypes>
#include <cstdio>

#include "concord/concord.h"
#include "host/store/exiv_store.h"

namespace concord::tool {
namespace {
// Shared by every message of the process. The command's run sets it before it starts on the files,
// so worker processes forked later inherit the setting.
bool show_codes = false;
}  // namespace

void ShowResultCodes(bool show) { show_codes = show; }
// Brings its own leading space, so it can be appended directly to a sentence; it is empty unless
// codes are shown.
std::string CodeSuffix(int32_t code) { return show_codes ? " (" + HexCode(code) + ")" : ""; }

// For the XMP form a protected item is reported as an unreadable packet, where the general text
// would speak of a tag that describes the image data. This branch adds the code suffix itself;
// every other case gets it from the two-argument overload, so it never appears twice.
std::string DescribeFailure(int32_t code, const Property* property, Form through) {
  if (through == Form::kXmp &&
      (code == store::STORE_E_XMP_UNREADABLE || code == store::STORE_E_PROTECTED)) {
    return "the file's XMP packet cannot be read, so it is kept as it is and nothing can be "
           "written to XMP; repair or remove the packet with another program first" +
           CodeSuffix(code);
  }
  return DescribeFailure(code, property);
}

std::string HexCode(int32_t code) {
  char text[16];
  // The cast makes a negative code print as its 32-bit pattern: -1 gives "0xffffffff". That is ten
  // characters and the terminator, which fit the buffer.
  std::snprintf(text, sizeof text, "0x%08" PRIx32, static_cast<uint32_t>(code));
  return text;
}

std::string DescribeFailure(int32_t code, const Property* property) {
  // The property may be null, in which case the general wording is used. Only a date property
  // turns the malformed, failed and invalid argument codes into advice about dates.
  const bool date = property != nullptr && property->kind == ValueKind::kDate;
  std::string why;
  switch (code) {
    case store::STORE_E_NOTFOUND:
      why = "the file does not hold it";
      break;
    case store::STORE_E_BADPATH:
      why = "the store has no place for it";
      break;
    case store::STORE_E_BADVALUE:
      why =
          "the value cannot be stored there (wrong type, not a number, or not an IPTC date or "
          "time)";
      break;
    case store::STORE_E_PROTECTED:
      why = "the tag describes the image data and is never changed";
      break;
    case store::STORE_E_XMP_UNREADABLE:
      why = "the file's XMP packet cannot be read, so it is kept as it is";
      break;
    case store::STORE_E_READONLY:
      why =
          "the original is never written: only its XMP, kept in the sidecar, can change (write "
          "through --form xmp)";
      break;
    case store::STORE_E_NOPLACE:
      why = "the file format has no place for it (PNG and WebP hold no IPTC, a sidecar only XMP)";
      break;
    case CONCORD_E_BADNUMBER:
      why = "the value is not a number";
      break;
    case CONCORD_E_TYPEMISMATCH:
      why = "the value is not text";
      break;
    case MX_E_BADFORMAT:
      why = date ? "the date is malformed (give 2010-01-31T10:15:30+02:00, "
                   "2010:01:31 10:15:30-05:00, 20100131 or 101530+0100)"
                 : "the value is malformed";
      break;
    case MX_E_FAIL:
      why = date ? "no such date or time (or the file holds no date to complete it with)"
                 : "the operation failed";
      break;
    case MX_E_INVALIDARG:
      why = date ? "the date is empty" : "the value is empty or invalid";
      break;
    case CONCORD_E_NOTALLOWED:
      why = "the policy does not allow it in this mode";
      break;
    case CONCORD_E_OUTOFRANGE:
      why = "an item index lies beyond the list";
      break;
    case CONCORD_E_MISSINGITEM:
      why = "an item the list must hold is missing";
      break;
    case MX_E_OUTOFMEMORY:
    case CONCORD_E_OUTOFMEMORY:
      why = "out of memory";
      break;
    case MX_E_POINTER:
    case CONCORD_E_POINTER:
      why = "a value was missing";
      break;
    case CONCORD_E_NOTMINE:
      why = "no rule of the policy handles this property";
      break;
    case CONCORD_E_ALLFAILED:
      why = "no form could be changed";
      break;
    default:
      // Masking off the low byte accepts the whole range 0x80100B00 to 0x80100BFF: 0x80100B07, for
      // one, is reduced to 0x80100B00 and matches. Codes with a case of their own never get here.
      if ((static_cast<uint32_t>(code) & 0xFFFFFF00u) == 0x80100B00u) {
        why = "the query path was refused";
      } else {
        why = "unexpected failure";
      }
  }
  // The one place where this overload adds the code, so the texts above must not hold it. For an
  // unexpected failure the suffix is all that tells one code from another.
  return why + CodeSuffix(code);
}

}  // namespace concord::tool
