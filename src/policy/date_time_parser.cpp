// SPDX-License-Identifier: MIT
// The date text scanner: one pass over the characters in which the form
// found so far and the field being filled decide, character by character,
// whether a separator is allowed. It restarts at most once (when five
// leading digits turn out to be an IPTC time), so its cost is linear in the
// text.
#include "policy/date_time_parser.h"

#include <new>
#include <string>

#include "concord/concord.h"
#include "runtime/bad_num_cast.h"
#include "values/num_cast.h"

namespace ConcordNs {
namespace {

using Field = ParsedDateTime::Field;
constexpr int32_t kFinished = ParsedDateTime::kFieldCount;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The value of one to nine decimal digits, which cannot overflow; false for
// anything else.
bool ShortDigits(std::u16string_view text, int32_t* value) {
  if (text.empty() || text.size() > 9) return false;
  int32_t result = 0;
  for (const char16_t c : text) {
    if (!IsDigit(c)) return false;
    result = result * 10 + (c - u'0');
  }
  *value = result;
  return true;
}

class Scanner {
 public:
  explicit Scanner(std::u16string_view text) : text_(text) {}

  ParsedDateTime Run() {
    for (size_t i = 0; i < text_.size(); ++i) {
      const char16_t c = text_[i];
      if (IsDigit(c)) {
        if (Digit(i)) {
          Restart();
          i = static_cast<size_t>(-1);  // the loop's increment starts again at 0
        }
        continue;
      }
      Separator(c, i);
    }
    Finish();
    return out_;
  }

 private:
  // Returns true when the scan must restart as an IPTC time.
  bool Digit(size_t i) {
    if (form_ == DateTextForm::kUndecided && digits_ == 4) {
      // Five digits without a separator: an IPTC date, or an IPTC time when
      // a zone sign follows somewhere.
      if (text_.find_first_of(u"+-", i) != std::u16string_view::npos) return true;
      form_ = DateTextForm::kIptcDate;
    }
    ++digits_;
    if (form_ == DateTextForm::kIptcDate) {
      if (digits_ == 9) throw bad_format();
      if (digits_ == 5 || digits_ == 7) Close(i);
    } else if (form_ == DateTextForm::kIptcTime) {
      if (digits_ == 11) throw bad_format();
      if (digits_ == 3 || digits_ == 5 || digits_ == 9) Close(i);
    }
    if (!open_) {
      open_ = true;
      start_ = i;
      number_digits_ = 0;
    }
    ++number_digits_;
    previous_space_ = false;
    return false;
  }

  void Separator(char16_t c, size_t i) {
    const bool iso = form_ == DateTextForm::kIso;
    const bool exif = form_ == DateTextForm::kExif;
    const bool iptc_time = form_ == DateTextForm::kIptcTime;
    const bool leading_number = form_ == DateTextForm::kUndecided && digits_ >= 1 && digits_ <= 4;
    const bool at_second = field_ == Field::kSecond;
    // An ISO zone follows the minutes, the seconds or the fraction: a time
    // may leave out its seconds ("2010-01-31T10:15+01:00").
    const bool at_zone_start = field_ == Field::kMinute || at_second || field_ == Field::kFraction;
    switch (c) {
      case u'-':
        if (leading_number) {
          form_ = DateTextForm::kIso;
          Close(i);
        } else if (iso && (field_ == Field::kYear || field_ == Field::kMonth)) {
          Close(i);
        } else if ((iso && at_zone_start) || (iptc_time && at_second)) {
          StartZone(i, -1);
        } else {
          throw bad_format();
        }
        break;
      case u'+':
        if ((iso && at_zone_start) || (iptc_time && at_second)) {
          StartZone(i, +1);
        } else {
          throw bad_format();
        }
        break;
      case u':':
        if (leading_number) {
          form_ = DateTextForm::kExif;
          Close(i);
        } else if (iso && field_ >= Field::kHour && field_ != Field::kFraction &&
                   field_ != kFinished) {
          Close(i);
        } else if (exif && field_ != Field::kDay && field_ != Field::kSecond &&
                   field_ != kFinished) {
          Close(i);
        } else {
          throw bad_format();
        }
        break;
      case u'T':
        if (!(iso && field_ == Field::kDay)) throw bad_format();
        Close(i);
        break;
      case u'.':
        if (!(iso && at_second)) throw bad_format();
        Close(i);
        break;
      case u'Z':
        if (!(iso && at_zone_start)) throw bad_format();
        Close(i);
        out_.has_zone = true;
        field_ = kFinished;
        break;
      case u' ':
        if (!exif || previous_space_ || (field_ != Field::kDay && field_ != Field::kSecond)) {
          throw bad_format();
        }
        Close(i);
        break;
      case u'\0':
        if (open_) Close(i);
        break;
      default:
        // Neither separates nor counts: it stays inside an open number, which
        // the conversion then refuses.
        return;
    }
    previous_space_ = c == u' ';
  }

  void StartZone(size_t i, int32_t sign) {
    Close(i);
    out_.sign = sign;
    out_.has_zone = true;
    field_ = Field::kZoneHours;
  }

  // Converts the number that ends before position end into the current
  // field and moves on to the next field.
  void Close(size_t end) {
    if (field_ >= kFinished) throw bad_format();
    const std::u16string_view digits =
        open_ ? text_.substr(start_, end - start_) : std::u16string_view();
    int32_t value = 0;
    if (!ShortDigits(digits, &value)) {
      // Longer numbers (and none at all) get the full conversion, with its
      // overflow and empty-text answers.
      const std::u16string number(digits);
      value = mxUtilNs::num_cast::to_int32(number.c_str(), 10);
    }
    out_.field[field_] = value;
    if (field_ == Field::kFraction) fraction_digits_ = open_ ? number_digits_ : 0;
    open_ = false;
    ++field_;
  }

  void Restart() {
    out_ = ParsedDateTime{};
    form_ = DateTextForm::kIptcTime;
    field_ = Field::kHour;
    digits_ = 0;
    open_ = false;
    previous_space_ = false;
    fraction_digits_ = 0;
  }

  void Finish() {
    if (text_.empty()) throw bad_format();
    if (open_) Close(text_.size());
    const char16_t last = text_.back();
    if (!IsDigit(last) && last != u' ' && last != u'Z' && last != u'\0') throw bad_format();
    if (form_ == DateTextForm::kUndecided) form_ = DateTextForm::kIso;

    bool complete = false;
    switch (form_) {
      case DateTextForm::kIso:
        // A year, a month, a date, a time to the minute, the second or a
        // fraction, or any time with a zone.
        complete = field_ == 1 || field_ == 2 || field_ == 3 || field_ == 5 || field_ == 6 ||
                   field_ == 7 || field_ == 9;
        break;
      case DateTextForm::kExif:
        complete = field_ == 3 || field_ == 6;
        break;
      case DateTextForm::kIptcDate:
        complete = field_ == 3;
        break;
      case DateTextForm::kIptcTime:
        complete = field_ == 9;
        break;
      case DateTextForm::kUndecided:
        break;
    }
    if (!complete) throw bad_format();

    out_.form = form_;
    out_.fields_filled = field_;
    out_.field[Field::kFraction] = FractionToMilliseconds(out_.field[Field::kFraction]);
  }

  // The first three digits of the fraction; its value never exceeds what
  // its digit count allows, and the divisions stop once nothing is left.
  int32_t FractionToMilliseconds(int32_t value) const {
    int32_t digits = fraction_digits_;
    for (; digits < 3; ++digits) value *= 10;
    for (; digits > 3 && value != 0; --digits) value /= 10;
    return value;
  }

  std::u16string_view text_;
  ParsedDateTime out_;
  DateTextForm form_ = DateTextForm::kUndecided;
  int32_t field_ = Field::kYear;
  int32_t digits_ = 0;  // in the whole text
  bool open_ = false;   // a number has started since the last separator
  size_t start_ = 0;    // its first digit
  int32_t number_digits_ = 0;
  int32_t fraction_digits_ = 0;
  bool previous_space_ = false;
};

}  // namespace

ParsedDateTime ParseDateTime(std::u16string_view text) { return Scanner(text).Run(); }

int32_t TextToTimeValue(std::u16string_view text, TimeValue& out) noexcept {
  out = TimeValue{};
  if (text.empty()) return MX_E_INVALIDARG;

  ParsedDateTime parsed;
  try {
    parsed = ParseDateTime(text);
  } catch (const bad_format&) {
    return MX_E_BADFORMAT;
  } catch (const mxUtilNs::bad_num_cast&) {
    return MX_E_BADFORMAT;
  } catch (const std::bad_alloc&) {
    return MX_E_OUTOFMEMORY;
  } catch (...) {
    return MX_E_FAIL;
  }

  int32_t zone = 0;
  if (parsed.form != DateTextForm::kExif) {
    const int32_t hours = parsed.field[Field::kZoneHours];
    const int32_t minutes = parsed.field[Field::kZoneMinutes];
    if (hours > 23 || minutes > 59) return MX_E_FAIL;
    zone = (hours * 60 + minutes) * parsed.sign * 60;
  }

  BrokenDownTime fields;
  // Only a text without a year lies in 1900; a year that was written is kept.
  const bool has_year = parsed.form != DateTextForm::kIptcTime;
  fields.year = has_year ? parsed.field[Field::kYear] - 1900 : 0;
  fields.month = (parsed.field[Field::kMonth] < 1 ? 1 : parsed.field[Field::kMonth]) - 1;
  fields.day = parsed.field[Field::kDay] < 1 ? 1 : parsed.field[Field::kDay];
  fields.hour = parsed.field[Field::kHour];
  fields.minute = parsed.field[Field::kMinute];
  fields.second = parsed.field[Field::kSecond];
  fields.milliseconds = parsed.field[Field::kFraction];
  fields.zone = zone;
  fields.zoneless = !parsed.has_zone;

  TimeValue value;
  if (!FieldsToTimeValue(fields, value)) return MX_E_FAIL;
  out = value;
  return MX_S_OK;
}

int32_t TextToTimeValue(const char16_t* text, TimeValue& out) noexcept {
  if (text == nullptr) {
    out = TimeValue{};
    return MX_E_POINTER;
  }
  return TextToTimeValue(std::u16string_view(text), out);
}

bool ExifOffsetToZone(std::u16string_view text, int32_t& zone) noexcept {
  if (text.size() != 6 || (text[0] != u'+' && text[0] != u'-') || text[3] != u':') return false;
  for (size_t i : {1, 2, 4, 5}) {
    if (!IsDigit(text[i])) return false;
  }
  const int32_t hours = (text[1] - u'0') * 10 + (text[2] - u'0');
  const int32_t minutes = (text[4] - u'0') * 10 + (text[5] - u'0');
  if (hours > 23 || minutes > 59) return false;
  zone = (hours * 60 + minutes) * 60 * (text[0] == u'-' ? -1 : 1);
  return true;
}

bool SubSecondTextToMilliseconds(std::u16string_view text, int32_t& ms) noexcept {
  if (text.empty()) return false;
  int32_t value = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    if (i < 3) value = value * 10 + (text[i] - u'0');
  }
  for (size_t i = text.size(); i < 3; ++i) value *= 10;
  ms = value;
  return true;
}

}  // namespace ConcordNs
