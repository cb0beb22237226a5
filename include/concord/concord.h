// SPDX-License-Identifier: MIT
//
// concord host interface.
//
// This is the one header a host compiles against. Every interface below is a
// table of pure virtual operations whose slot order is frozen: hosts built
// against an older copy of this header, and hosts that lay out the same tables
// by hand, call the library through these exact slots. Never reorder, insert
// or remove an operation; never change a parameter or result type.
//
// Conventions shared by every interface:
//  - Operations return a 32-bit result code; success is tested by sign
//    (CMX_SUCCEEDED), never by comparing with zero, because several success
//    codes carry information.
//  - Text is NUL-terminated UTF-16 (char16_t). wchar_t is 32-bit on Linux and
//    is never used.
//  - Pointers passed in are borrowed for the call. Every interface pointer
//    handed out through an out-parameter carries one reference that the
//    receiver releases.
//  - Interfaces declare no virtual destructor: objects are destroyed by their
//    last Release, never by delete.
#ifndef CONCORD_CONCORD_H_
#define CONCORD_CONCORD_H_

#include <cstdint>

#if defined(CONCORD_BUILDING_LIBRARY)
#define CONCORD_EXPORT __attribute__((visibility("default")))
#else
#define CONCORD_EXPORT
#endif

// ---------------------------------------------------------------------------
// Interface identifiers

// 16 bytes in the standard GUID layout, compared over all 16 bytes.
struct CmxIID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

constexpr bool operator==(const CmxIID& a, const CmxIID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
constexpr bool operator!=(const CmxIID& a, const CmxIID& b) { return !(a == b); }

// {01050920-0000-0000-0000-000000000001}
inline constexpr CmxIID IID_CmxUnknown_i = {
    0x01050920, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
// {18F0E9AD-94F0-3245-A262-CD45E9509ABA}
inline constexpr CmxIID IID_CmxString_i = {
    0x18F0E9AD, 0x94F0, 0x3245, {0xA2, 0x62, 0xCD, 0x45, 0xE9, 0x50, 0x9A, 0xBA}};
// {47859576-6267-F04D-BA93-B27ADBA120A9}
inline constexpr CmxIID IID_CmxStringVector_i = {
    0x47859576, 0x6267, 0xF04D, {0xBA, 0x93, 0xB2, 0x7A, 0xDB, 0xA1, 0x20, 0xA9}};
// {B983D108-97D8-C44A-85D5-1381032C8C99}
inline constexpr CmxIID IID_CmxVariant_i = {
    0xB983D108, 0x97D8, 0xC44A, {0x85, 0xD5, 0x13, 0x81, 0x03, 0x2C, 0x8C, 0x99}};
// {4CF37F9A-988D-0245-B07C-0C9234013C72}
inline constexpr CmxIID IID_CmxStream_i = {
    0x4CF37F9A, 0x988D, 0x0245, {0xB0, 0x7C, 0x0C, 0x92, 0x34, 0x01, 0x3C, 0x72}};
// {3567F2D0-7C23-4340-82F2-F150C7E0EC52}
inline constexpr CmxIID IID_CmxMemoryStream_i = {
    0x3567F2D0, 0x7C23, 0x4340, {0x82, 0xF2, 0xF1, 0x50, 0xC7, 0xE0, 0xEC, 0x52}};
// {14BE9FBA-1611-7D4E-8B95-A9C48AA7600D}
inline constexpr CmxIID IID_CmxStream64_i = {
    0x14BE9FBA, 0x1611, 0x7D4E, {0x8B, 0x95, 0xA9, 0xC4, 0x8A, 0xA7, 0x60, 0x0D}};
// {4CB954ED-9F35-8445-AF63-7AC67AE192E9}
inline constexpr CmxIID IID_CmxPathBlockList_i = {
    0x4CB954ED, 0x9F35, 0x8445, {0xAF, 0x63, 0x7A, 0xC6, 0x7A, 0xE1, 0x92, 0xE9}};
// {FD6CED85-D8BF-CF41-8AAE-099FAE594018}
inline constexpr CmxIID IID_CmxPathBlockListInternal_i = {
    0xFD6CED85, 0xD8BF, 0xCF41, {0x8A, 0xAE, 0x09, 0x9F, 0xAE, 0x59, 0x40, 0x18}};
// {D647FE0D-AC66-4A42-9680-E5A912CACC07}
inline constexpr CmxIID IID_CmxPathBlockSafeIterater_i = {
    0xD647FE0D, 0xAC66, 0x4A42, {0x96, 0x80, 0xE5, 0xA9, 0x12, 0xCA, 0xCC, 0x07}};
// {9EDC678A-7882-D048-9D57-8407A3EC6EC6}
inline constexpr CmxIID IID_CmxConcord_i = {
    0x9EDC678A, 0x7882, 0xD048, {0x9D, 0x57, 0x84, 0x07, 0xA3, 0xEC, 0x6E, 0xC6}};
// {9C7B86A9-1A59-8A4F-8389-1E4C0975C614}
inline constexpr CmxIID IID_CmxConcordFactory_i = {
    0x9C7B86A9, 0x1A59, 0x8A4F, {0x83, 0x89, 0x1E, 0x4C, 0x09, 0x75, 0xC6, 0x14}};
// {22C35B36-5A4E-734A-830A-B0790340B918}
inline constexpr CmxIID IID_CmxIimBlock_i = {
    0x22C35B36, 0x5A4E, 0x734A, {0x83, 0x0A, 0xB0, 0x79, 0x03, 0x40, 0xB9, 0x18}};

// The only class CreateObject hands out. {D7B6CEDD-E930-2644-9A90-99BA8A2BAFFC}
inline constexpr CmxIID CLSID_CmxConcordFactory = {
    0xD7B6CEDD, 0xE930, 0x2644, {0x9A, 0x90, 0x99, 0xBA, 0x8A, 0x2B, 0xAF, 0xFC}};

// ---------------------------------------------------------------------------
// Result codes

constexpr bool CMX_SUCCEEDED(int32_t code) { return code >= 0; }
constexpr bool CMX_FAILED(int32_t code) { return code < 0; }

#define CMX_RESULT(value) static_cast<int32_t>(static_cast<uint32_t>(value))

inline constexpr int32_t MX_S_OK = 0;
inline constexpr int32_t MX_S_UNCHANGED = CMX_RESULT(0x00100001);
inline constexpr int32_t MX_E_FAIL = CMX_RESULT(0x80100001);
// An item or form that is not there. Every form a read weighs starts out
// absent, so a read of a property that no form holds answers this when the
// condition has no form whose own code it passes on. The value is the
// general failure's, which hosts have always received for it.
inline constexpr int32_t MX_E_ABSENT = MX_E_FAIL;
inline constexpr int32_t MX_E_NOTSUPPORTED = CMX_RESULT(0x80100005);
inline constexpr int32_t MX_E_UNEXPECTED = CMX_RESULT(0x80100006);
inline constexpr int32_t MX_E_CLASSNOTAVAILABLE = CMX_RESULT(0x80100008);
inline constexpr int32_t MX_E_ALREADYREGISTERED = CMX_RESULT(0x8010000c);
inline constexpr int32_t MX_E_NOINTERFACE = CMX_RESULT(0x8010000f);
inline constexpr int32_t MX_E_INVALIDARG = CMX_RESULT(0x80100010);
inline constexpr int32_t MX_E_POINTER = CMX_RESULT(0x80100012);
inline constexpr int32_t MX_E_OUTOFRANGE = CMX_RESULT(0x80100013);
inline constexpr int32_t MX_E_OUTOFMEMORY = CMX_RESULT(0x80100040);
inline constexpr int32_t MX_E_BADFORMAT = CMX_RESULT(0x80100084);
inline constexpr int32_t MX_E_QUERY_BADNUMBER = CMX_RESULT(0x80100b01);
inline constexpr int32_t MX_E_QUERY_BADMACRO = CMX_RESULT(0x80100b10);
inline constexpr int32_t MX_E_QUERY_NOMACROTABLE = CMX_RESULT(0x80100b11);
inline constexpr int32_t MX_E_QUERY_UNKNOWNMACRO = CMX_RESULT(0x80100b12);
inline constexpr int32_t MX_E_QUERY_MACRODEPTH = CMX_RESULT(0x80100b13);
inline constexpr int32_t MX_E_QUERY_SYNTAX = CMX_RESULT(0x80100b20);
inline constexpr int32_t MX_E_QUERY_BADINDEX = CMX_RESULT(0x80100b21);
inline constexpr int32_t MX_E_QUERY_DUPINDEX = CMX_RESULT(0x80100b22);
inline constexpr int32_t MX_E_QUERY_BADNAME = CMX_RESULT(0x80100b24);
inline constexpr int32_t MX_E_QUERY_UNKNOWNNAME = CMX_RESULT(0x80100b25);
inline constexpr int32_t MX_E_QUERY_BADPAIRS = CMX_RESULT(0x80100b26);
inline constexpr int32_t MX_E_QUERY_NEGATIVEVALUE = CMX_RESULT(0x80100b27);
inline constexpr int32_t MX_E_QUERY_BADOPTIONS = CMX_RESULT(0x80100b30);
inline constexpr int32_t MX_E_QUERY_ZEROKEY = CMX_RESULT(0x80100b31);
inline constexpr int32_t MX_E_QUERY_NOOPTION = CMX_RESULT(0x80100b32);
inline constexpr int32_t MX_S_NOOPTIONS = CMX_RESULT(0x00100b32);
inline constexpr int32_t CONCORD_S_NOTHING = CMX_RESULT(0x0024c000);
inline constexpr int32_t CONCORD_S_ALLDONE = CMX_RESULT(0x0024c001);
inline constexpr int32_t CONCORD_S_PARTIAL = CMX_RESULT(0x0024c002);
inline constexpr int32_t CONCORD_S_SKIPPED = CMX_RESULT(0x00240081);
inline constexpr int32_t CONCORD_I_NOSYNC = CMX_RESULT(0x4020c000);
inline constexpr int32_t CONCORD_I_SYNCFAILED = CMX_RESULT(0x40240081);
inline constexpr int32_t CONCORD_E_MISSINGITEM = CMX_RESULT(0x80240006);
inline constexpr int32_t CONCORD_E_NOTALLOWED = CMX_RESULT(0x8024000d);
inline constexpr int32_t CONCORD_E_POINTER = CMX_RESULT(0x80240012);
inline constexpr int32_t CONCORD_E_OUTOFRANGE = CMX_RESULT(0x80240013);
inline constexpr int32_t CONCORD_E_OUTOFMEMORY = CMX_RESULT(0x80240040);
inline constexpr int32_t CONCORD_E_BADNUMBER = CMX_RESULT(0x80240084);
inline constexpr int32_t CONCORD_E_TYPEMISMATCH = CMX_RESULT(0x80240085);
inline constexpr int32_t CONCORD_E_ALLFAILED = CMX_RESULT(0x8024c001);
inline constexpr int32_t CONCORD_E_NOTMINE = CMX_RESULT(0x8024e000);

#undef CMX_RESULT

// ---------------------------------------------------------------------------
// Variant type codes

enum CmxVariantType : uint16_t {
  CMX_VT_EMPTY = 0,
  CMX_VT_UINT8 = 1,
  CMX_VT_TEXT = 2,
  CMX_VT_UINT16 = 3,
  CMX_VT_UINT32 = 4,
  CMX_VT_RATIONAL = 5,
  CMX_VT_INT8 = 6,
  CMX_VT_UNDEFINED = 7,
  CMX_VT_INT16 = 8,
  CMX_VT_INT32 = 9,
  CMX_VT_SRATIONAL = 10,
  CMX_VT_FLOAT = 11,
  CMX_VT_DOUBLE = 12,
  CMX_VT_OBJECT = 13,
  CMX_VT_UINT64 = 14,
  CMX_VT_INT64 = 15,
  CMX_VT_ARRAY = 0x1000,
};

// ---------------------------------------------------------------------------
// Interfaces. Slot numbers count from 0, the three root operations being 0-2.

class CmxUnknown_i {
 public:
  virtual int32_t QueryInterface(const CmxIID* iid, void** out) = 0;  // 0
  virtual uint32_t AddRef() = 0;                                      // 1
  virtual uint32_t Release() = 0;                                     // 2

 protected:
  ~CmxUnknown_i() = default;
};

class CmxString_i : public CmxUnknown_i {
 public:
  virtual int32_t Reserve(uint64_t capacity) = 0;                                // 3
  virtual int32_t Clear() = 0;                                                   // 4
  virtual int32_t Compact() = 0;                                                 // 5
  virtual int32_t Clone(CmxString_i** out) = 0;                                  // 6
  virtual bool IsEmpty() = 0;                                                    // 7
  virtual uint64_t GetLength() = 0;                                              // 8
  virtual int32_t Compare(CmxString_i* other) = 0;                               // 9
  virtual int32_t CompareText(const char16_t* text) = 0;                         // 10
  virtual int32_t CopyTo(CmxString_i* target) = 0;                               // 11
  virtual const char16_t* GetText() = 0;                                         // 12
  virtual int32_t AssignRange(const char16_t* first, const char16_t* last) = 0;  // 13
  virtual int32_t AssignString(CmxString_i* source) = 0;                         // 14
  virtual int32_t AssignText(const char16_t* text) = 0;                          // 15
  virtual int32_t AppendRange(const char16_t* first, const char16_t* last) = 0;  // 16
  virtual int32_t AppendString(CmxString_i* source) = 0;                         // 17
  virtual int32_t AppendText(const char16_t* text) = 0;                          // 18

 protected:
  ~CmxString_i() = default;
};

class CmxStringVector_i : public CmxUnknown_i {
 public:
  virtual int32_t Reserve(uint64_t count) = 0;                              // 3
  virtual int32_t Resize(uint64_t count) = 0;                               // 4
  virtual int32_t Clear() = 0;                                              // 5
  virtual int32_t Compact() = 0;                                            // 6
  virtual bool IsEmpty() = 0;                                               // 7
  virtual uint64_t GetCount() = 0;                                          // 8
  virtual int32_t AddString(CmxString_i* source) = 0;                       // 9
  virtual int32_t AddText(const char16_t* text) = 0;                        // 10
  virtual int32_t CompareAt(uint64_t index, CmxString_i* other) = 0;        // 11
  virtual int32_t CompareTextAt(uint64_t index, const char16_t* text) = 0;  // 12
  virtual const char16_t* GetTextAt(uint64_t index) = 0;                    // 13
  virtual int32_t GetAt(uint64_t index, CmxString_i** out) = 0;             // 14
  virtual int32_t AssignRangeAt(uint64_t index, const char16_t* first,
                                const char16_t* last) = 0;                  // 15
  virtual int32_t AssignStringAt(uint64_t index, CmxString_i* source) = 0;  // 16
  virtual int32_t AssignTextAt(uint64_t index, const char16_t* text) = 0;   // 17
  virtual int32_t RemoveAt(uint64_t index) = 0;                             // 18
  virtual int32_t RemoveRange(uint64_t first, uint64_t last) = 0;           // 19

 protected:
  ~CmxStringVector_i() = default;
};

class CmxVariant_i : public CmxUnknown_i {
 public:
  virtual int32_t GetType(uint16_t* out) = 0;             // 3
  virtual int32_t GetCount(uint32_t* out) = 0;            // 4
  virtual int32_t CopyTo(CmxVariant_i* destination) = 0;  // 5
  virtual int32_t Clone(CmxVariant_i** out) = 0;          // 6
  virtual int32_t Clear() = 0;                            // 7

  // Scalar setters, slots 8-22.
  virtual int32_t SetObject(CmxUnknown_i* object) = 0;
  virtual int32_t SetDouble(double value) = 0;
  virtual int32_t SetFloat(float value) = 0;
  virtual int32_t SetSRational(int64_t value) = 0;
  virtual int32_t SetInt32(int32_t value) = 0;
  virtual int32_t SetInt16(int16_t value) = 0;
  virtual int32_t SetInt8(int8_t value) = 0;
  virtual int32_t SetRational(uint64_t value) = 0;
  virtual int32_t SetUInt32(uint32_t value) = 0;
  virtual int32_t SetUInt16(uint16_t value) = 0;
  virtual int32_t SetText(const char16_t* text) = 0;
  virtual int32_t SetUInt8(uint8_t value) = 0;
  virtual int32_t SetInt64(int64_t value) = 0;
  virtual int32_t SetUInt64(uint64_t value) = 0;
  virtual int32_t SetUndefined(uint8_t value) = 0;

  // Array setters, slots 23-37. The elements are copied.
  virtual int32_t SetObjectArray(CmxUnknown_i* const* objects, uint32_t count) = 0;
  virtual int32_t SetDoubleArray(const double* elements, uint32_t count) = 0;
  virtual int32_t SetFloatArray(const float* elements, uint32_t count) = 0;
  virtual int32_t SetSRationalArray(const int64_t* elements, uint32_t count) = 0;
  virtual int32_t SetInt32Array(const int32_t* elements, uint32_t count) = 0;
  virtual int32_t SetInt16Array(const int16_t* elements, uint32_t count) = 0;
  virtual int32_t SetInt8Array(const int8_t* elements, uint32_t count) = 0;
  virtual int32_t SetRationalArray(const uint64_t* elements, uint32_t count) = 0;
  virtual int32_t SetUInt32Array(const uint32_t* elements, uint32_t count) = 0;
  virtual int32_t SetUInt16Array(const uint16_t* elements, uint32_t count) = 0;
  virtual int32_t SetTextArray(const char16_t* const* texts, uint32_t count) = 0;
  virtual int32_t SetUInt8Array(const uint8_t* elements, uint32_t count) = 0;
  virtual int32_t SetInt64Array(const int64_t* elements, uint32_t count) = 0;
  virtual int32_t SetUInt64Array(const uint64_t* elements, uint32_t count) = 0;
  virtual int32_t SetUndefinedArray(const uint8_t* elements, uint32_t count) = 0;

  // Scalar getters, slots 38-52. They never convert. GetObject hands out a
  // new reference; GetText lends the variant's own storage.
  virtual int32_t GetObject(CmxUnknown_i** out) = 0;
  virtual int32_t GetDouble(double* out) = 0;
  virtual int32_t GetFloat(float* out) = 0;
  virtual int32_t GetSRational(int64_t* out) = 0;
  virtual int32_t GetInt32(int32_t* out) = 0;
  virtual int32_t GetInt16(int16_t* out) = 0;
  virtual int32_t GetInt8(int8_t* out) = 0;
  virtual int32_t GetRational(uint64_t* out) = 0;
  virtual int32_t GetUInt32(uint32_t* out) = 0;
  virtual int32_t GetUInt16(uint16_t* out) = 0;
  virtual int32_t GetText(const char16_t** out) = 0;
  virtual int32_t GetUInt8(uint8_t* out) = 0;
  virtual int32_t GetInt64(int64_t* out) = 0;
  virtual int32_t GetUInt64(uint64_t* out) = 0;
  virtual int32_t GetUndefined(uint8_t* out) = 0;

  // Array getters, slots 53-67. They lend the variant's own storage; object
  // arrays hand out the stored pointers without adding references.
  virtual int32_t GetObjectArray(CmxUnknown_i* const** elements, uint32_t* count) = 0;
  virtual int32_t GetDoubleArray(const double** elements, uint32_t* count) = 0;
  virtual int32_t GetFloatArray(const float** elements, uint32_t* count) = 0;
  virtual int32_t GetSRationalArray(const int64_t** elements, uint32_t* count) = 0;
  virtual int32_t GetInt32Array(const int32_t** elements, uint32_t* count) = 0;
  virtual int32_t GetInt16Array(const int16_t** elements, uint32_t* count) = 0;
  virtual int32_t GetInt8Array(const int8_t** elements, uint32_t* count) = 0;
  virtual int32_t GetRationalArray(const uint64_t** elements, uint32_t* count) = 0;
  virtual int32_t GetUInt32Array(const uint32_t** elements, uint32_t* count) = 0;
  virtual int32_t GetUInt16Array(const uint16_t** elements, uint32_t* count) = 0;
  virtual int32_t GetTextArray(const char16_t* const** texts, uint32_t* count) = 0;
  virtual int32_t GetUInt8Array(const uint8_t** elements, uint32_t* count) = 0;
  virtual int32_t GetInt64Array(const int64_t** elements, uint32_t* count) = 0;
  virtual int32_t GetUInt64Array(const uint64_t** elements, uint32_t* count) = 0;
  virtual int32_t GetUndefinedArray(const uint8_t** elements, uint32_t* count) = 0;

 protected:
  ~CmxVariant_i() = default;
};

// Seek origins of CmxStream_i::Seek.
enum CmxSeekOrigin : uint32_t { CMX_SEEK_SET = 0, CMX_SEEK_CUR = 1, CMX_SEEK_END = 2 };

class CmxStream_i : public CmxUnknown_i {
 public:
  virtual int32_t Read(void* buffer, uint64_t count, uint64_t* read) = 0;          // 3
  virtual int32_t Write(const void* data, uint64_t count, uint64_t* written) = 0;  // 4
  virtual int32_t GetPosition(uint64_t* out) = 0;                                  // 5
  virtual int32_t SetPosition(uint64_t position) = 0;                              // 6
  virtual int32_t Seek(int64_t offset, uint32_t origin) = 0;                       // 7
  virtual int32_t SetSize(uint64_t size) = 0;                                      // 8
  virtual int32_t GetSize(uint64_t* out) = 0;                                      // 9
  virtual int32_t CopyTo(CmxStream_i* target, uint64_t count, uint64_t* read,
                         uint64_t* written) = 0;     // 10
  virtual int32_t Clone(CmxStream_i** out) = 0;      // 11
  virtual int32_t ReservedA() = 0;                   // 12
  virtual int32_t ReservedB() = 0;                   // 13
  virtual bool ReservedC() = 0;                      // 14
  virtual int32_t GetStreamKind(uint32_t* out) = 0;  // 15

 protected:
  ~CmxStream_i() = default;
};

class CmxMemoryStream_i : public CmxStream_i {
 public:
  virtual int32_t Reset() = 0;                                       // 16
  virtual int32_t ResetTo(uint64_t size, uint32_t granularity) = 0;  // 17
  virtual int32_t GetGranularity(uint32_t* out) = 0;                 // 18
  virtual int32_t SetGranularity(uint32_t granularity) = 0;          // 19
  virtual int32_t GetCapacity(uint64_t* out) = 0;                    // 20
  virtual int32_t GetPointerAt(uint64_t offset, uint8_t** out) = 0;  // 21

 protected:
  ~CmxMemoryStream_i() = default;
};

// The general stream operations again, as a second interface of the memory
// stream; same behaviour, same object.
class CmxStream64_i : public CmxUnknown_i {
 public:
  virtual int32_t Read(void* buffer, uint64_t count, uint64_t* read) = 0;          // 3
  virtual int32_t Write(const void* data, uint64_t count, uint64_t* written) = 0;  // 4
  virtual int32_t GetPosition(uint64_t* out) = 0;                                  // 5
  virtual int32_t SetPosition(uint64_t position) = 0;                              // 6
  virtual int32_t Seek(int64_t offset, uint32_t origin) = 0;                       // 7
  virtual int32_t SetSize(uint64_t size) = 0;                                      // 8
  virtual int32_t GetSize(uint64_t* out) = 0;                                      // 9
  virtual int32_t CopyTo(CmxStream_i* target, uint64_t count, uint64_t* read,
                         uint64_t* written) = 0;     // 10
  virtual int32_t Clone(CmxStream_i** out) = 0;      // 11
  virtual int32_t ReservedA() = 0;                   // 12
  virtual int32_t ReservedB() = 0;                   // 13
  virtual bool ReservedC() = 0;                      // 14
  virtual int32_t GetStreamKind(uint32_t* out) = 0;  // 15

 protected:
  ~CmxStream64_i() = default;
};

// ---------------------------------------------------------------------------
// Parsed query paths

class MetaILstBlockInfo_i;

// Block kinds returned by BlockInfo_i::GetKind. The kind says which of a
// block's operations carry meaning; the others answer 0, an empty text or
// null.
enum CmxBlockKind : int32_t {
  // A segment, directory, box, tag, dataset or resource: GetId, GetCode,
  // GetLeadingIndex and the trailing indexes.
  CMX_BLOCK_IFD = 1,
  // An XMP step: GetId (one of the CMX_BLOCK_ID_XMP_ values), GetPrefix,
  // GetName, GetQualifier and the trailing indexes.
  CMX_BLOCK_XMP = 2,
  // A macro left unexpanded: GetName is its name.
  CMX_BLOCK_MACRO = 3,
  // An entry of a QuickTime metadata item list: GetCode, GetLeadingIndex, the
  // trailing indexes and the key/value pairs of GetExtension.
  CMX_BLOCK_METAILST = 4,
};

// Block identifiers (BlockInfo_i::GetId) that a store meets on the way to
// the forms the policy reads and writes. The macros expand per format family:
// in a JPEG file "$(IFD)" is app1/tiff/ifd, "$(XMP)" app1/xmp, "$(IPTC)"
// app13/irb/iim and "$(IIM-HASH)" app13/{int=1061}; in a TIFF file "$(IFD)"
// is ifd, "$(XMP)" ifd/xmp, "$(IPTC)" ifd/iptc and "$(IIM-HASH)"
// ifd/psir/{int=1061}. "$(EXIF)", "$(GPS)" and "$(PSIR)" add exif, gps and
// psir to "$(IFD)", "$(MAKERNOTE)" adds makernote to "$(EXIF)". A braced
// block such as "{uint=0x8298}" carries its number as GetCode, with the
// identifier of the vocabulary row of that code, or 0 when there is none.
enum CmxBlockId : int32_t {
  // A block of kind 3 for an unexpanded "$(name)".
  CMX_BLOCK_ID_MACRO = 10,
  // "app1": the JPEG APP1 segment, first block of "$(IFD)" and "$(XMP)".
  CMX_BLOCK_ID_APP1 = 81,
  // "app13": the JPEG APP13 segment; the IPTC digest is the block after it.
  CMX_BLOCK_ID_APP13 = 93,
  // The empty first component of a path that begins with "/".
  CMX_BLOCK_ID_ROOT = 120,
  // "tiff": the TIFF header in APP1, between "app1" and "ifd".
  CMX_BLOCK_ID_TIFF = 121,
  // "ifd": an image directory, the last block of "/$(IFD)"; its leading
  // index picks the directory ("[1]ifd" is the second), -1 for none.
  CMX_BLOCK_ID_IFD = 140,
  // "exif": the Exif sub-directory, the last block of "/$(EXIF)".
  CMX_BLOCK_ID_EXIF = 141,
  // "gps": the GPS sub-directory, the last block of "/$(GPS)".
  CMX_BLOCK_ID_GPS = 142,
  // "makernote": the maker note in the Exif directory, "/$(MAKERNOTE)".
  CMX_BLOCK_ID_MAKERNOTE = 143,
  // "xmp" (also "optionalxmp" and the movie box "XMP_"): the XMP packet, the
  // last block of "/$(XMP)"; the XMP steps follow it.
  CMX_BLOCK_ID_XMP = 145,
  // "iptc" or the keyword "<iim>": the IPTC-IIM records, in a TIFF file the
  // last block of "/$(IPTC)"; the dataset follows as "{int=116}".
  CMX_BLOCK_ID_IPTC = 146,
  // "psir": the Photoshop image resources of a TIFF directory, "/$(PSIR)";
  // the IPTC digest is the block after it.
  CMX_BLOCK_ID_PSIR = 147,
  // "irb": the image resources in APP13, between "app13" and "iim".
  CMX_BLOCK_ID_IRB = 148,
  // "iim": the image resource holding the IIM records, in a JPEG file the
  // last block of "/$(IPTC)".
  CMX_BLOCK_ID_IIM = 200,
  // "ilst": a QuickTime metadata item-list entry, always of kind 4.
  CMX_BLOCK_ID_ITEM_LIST = 384,
  // "dc:title" or "<xmpprop>dc:title": a simple property.
  CMX_BLOCK_ID_XMP_PROPERTY = 5501,
  // "<xmpalt>dc:rights['x-default']": a language alternative; GetQualifier
  // is the language, empty for none.
  CMX_BLOCK_ID_XMP_ALT = 5502,
  // "<xmpbag>dc:subject[2]": an unordered array; trailing indexes pick items.
  CMX_BLOCK_ID_XMP_BAG = 5503,
  // "<xmpseq>dc:creator[1]": an ordered array; trailing indexes pick items.
  CMX_BLOCK_ID_XMP_SEQ = 5504,
  // "<xmpstruct>ns:name": a structure; the next step names its field.
  CMX_BLOCK_ID_XMP_STRUCT = 5505,
  // "{int=3}" after an array step: the items of its trailing indexes.
  CMX_BLOCK_ID_XMP_ARRAY_ITEM = 5506,
  // "{'fr'}" after a step: the item whose qualifier is GetQualifier.
  CMX_BLOCK_ID_XMP_QUALIFIED_ITEM = 5507,
};

// The trailing index of "[*]", every item; also what GetIndex answers on a
// block of kind 1, 2 or 4 that has no trailing indexes.
inline constexpr uint32_t CMX_INDEX_EVERY = 0xFFFFFFFFu;

// The code (GetCode) of the block after "app13" or "psir" that holds the
// IPTC digest: Photoshop image resource 1061, 16 bytes of MD5.
inline constexpr uint32_t CMX_RESOURCE_IPTC_DIGEST = 1061;

// The selector of BlockInfo_i::GetExtension that gives a kind-4 block's
// key/value pairs; other kinds answer null.
inline constexpr uint32_t CMX_EXTENSION_ITEM_LIST = 1;

// One component of a parsed path. Blocks are plain objects owned by their
// list: no reference count, no interface query. Slots 0-21; the implementing
// class's destructor is slot 22.
class BlockInfo_i {
 public:
  virtual int32_t GetKind() = 0;                                            // 0
  virtual int32_t GetId() = 0;                                              // 1
  virtual uint32_t GetIndexCount() = 0;                                     // 2
  virtual uint32_t GetIndex(uint32_t position) = 0;                         // 3
  virtual int32_t GetLeadingIndex() = 0;                                    // 4
  virtual uint32_t GetCode() = 0;                                           // 5
  virtual const char16_t* GetText() = 0;                                    // 6
  virtual const char16_t* GetName() = 0;                                    // 7
  virtual const char16_t* GetPrefix() = 0;                                  // 8
  virtual const char16_t* GetQualifier() = 0;                               // 9
  virtual MetaILstBlockInfo_i* GetExtension(uint32_t selector) = 0;         // 10
  virtual void Release() = 0;                                               // 11
  virtual int32_t SetId(int32_t id) = 0;                                    // 12
  virtual int32_t AddIndex(uint32_t index) = 0;                             // 13
  virtual int32_t SetLeadingIndex(int32_t index) = 0;                       // 14
  virtual int32_t SetCode(uint32_t code) = 0;                               // 15
  virtual int32_t SetName(const char16_t* name) = 0;                        // 16
  virtual int32_t SetPrefix(const char16_t* prefix) = 0;                    // 17
  virtual int32_t SetQualifier(const char16_t* qualifier) = 0;              // 18
  virtual int32_t Validate() = 0;                                           // 19
  virtual MetaILstBlockInfo_i* GetPrivateExtension(uint32_t selector) = 0;  // 20
  virtual int32_t SetText(const char16_t* text) = 0;                        // 21

 protected:
  ~BlockInfo_i() = default;
};

// Key/value pairs of a QuickTime metadata item-list block (kind 4).
class MetaILstBlockInfo_i {
 public:
  virtual bool HasPairs() = 0;                                                       // 0
  virtual const char16_t* GetPairValue(const char16_t* key) = 0;                     // 1
  virtual int32_t GetPairKeys(CmxStringVector_i* keys) = 0;                          // 2
  virtual int32_t GetPairs(CmxStringVector_i* keys, CmxStringVector_i* values) = 0;  // 3
  virtual int32_t CreateStringCollection(CmxStringVector_i** out) = 0;               // 4
  virtual int32_t AddPair(const char16_t* key, const char16_t* value) = 0;           // 5
  virtual int32_t AddPairs(CmxStringVector_i* keys, CmxStringVector_i* values) = 0;  // 6

 protected:
  ~MetaILstBlockInfo_i() = default;
};

// Root kinds reported by CmxPathBlockList_i::GetRootKind: which form a path
// addresses, set by the blocks named in each comment. The high byte is the
// container family (1 for the TIFF-structured forms). A later block changes
// the kind only while it is NONE, IFD, EXIF, MAKERNOTE or MOVIE, so
// "/$(EXIF)/{uint=0x8298}" is EXIF and "/$(IPTC)/{int=116}" is IPTC in a TIFF
// file ("ifd" then "iptc") as in a JPEG file ("iim").
enum CmxRootKind : int32_t {
  // No block that names a form, such as "/$(IIM-HASH)" in a JPEG file.
  CMX_ROOT_NONE = 0,
  // CMX_BLOCK_ID_IFD: a tag of an image directory, "/$(IFD)/{uint=315}".
  CMX_ROOT_IFD = 0x101,
  // CMX_BLOCK_ID_EXIF: a tag of the Exif directory, "/$(EXIF)/{uint=0x9003}".
  CMX_ROOT_EXIF = 0x102,
  // CMX_BLOCK_ID_MAKERNOTE: the maker note, "/$(MAKERNOTE)".
  CMX_ROOT_MAKERNOTE = 0x103,
  // CMX_BLOCK_ID_GPS: a tag of the GPS directory, "/$(GPS)/{uint=2}".
  CMX_ROOT_GPS = 0x104,
  // CMX_BLOCK_ID_XMP or an XMP step 5502 to 5506: "/$(XMP)/xmp:Rating".
  CMX_ROOT_XMP = 0x201,
  // CMX_BLOCK_ID_IPTC or CMX_BLOCK_ID_IIM: a dataset, "/$(IPTC)/{int=116}".
  CMX_ROOT_IPTC = 0x301,
  // CMX_BLOCK_ID_PSIR: an image resource of a TIFF file, "/$(IIM-HASH)".
  CMX_ROOT_PSIR = 0x401,
  // Identifiers 160 to 165: a field of the JFIF segment.
  CMX_ROOT_JFIF = 0x501,
  // Identifiers 170 to 188: a field of a BMP header.
  CMX_ROOT_BMP = 0x601,
  // Identifiers 300 to 303: a field of the JPEG frame header.
  CMX_ROOT_FRAME = 0x701,
  // Identifiers 350 to 390: a movie box or one of its fields.
  CMX_ROOT_MOVIE = 0x801,
  // Identifiers 250 to 258: a maker's own camera-property block.
  CMX_ROOT_CAMERA = 0x901,
};

// The path option key the conditions read: 1 means write only forms that exist.
inline constexpr uint32_t CMX_OPTION_UPDATE_ONLY = 2;

class CmxPathBlockList_i : public CmxUnknown_i {
 public:
  virtual int32_t Reserve(uint32_t count) = 0;                      // 3
  virtual int32_t Compact() = 0;                                    // 4
  virtual int32_t Clear() = 0;                                      // 5
  virtual int32_t CopyFrom(CmxPathBlockList_i* source) = 0;         // 6
  virtual int32_t Clone(CmxPathBlockList_i** out, bool empty) = 0;  // 7
  virtual int32_t CreateIterator(CmxPathBlockList_i** out) = 0;     // 8
  virtual bool MoveFirst() = 0;                                     // 9
  virtual bool MoveEnd() = 0;                                       // 10
  virtual BlockInfo_i* Next() = 0;                                  // 11
  virtual BlockInfo_i* Current() = 0;                               // 12
  virtual BlockInfo_i* Previous() = 0;                              // 13
  virtual uint32_t GetCount() = 0;                                  // 14
  virtual bool HasBlocks() = 0;                                     // 15
  virtual bool MoveTo(uint32_t position) = 0;                       // 16
  virtual uint32_t GetPosition() = 0;                               // 17
  virtual BlockInfo_i* GetAt(uint32_t position) = 0;                // 18
  virtual int32_t GetRootKind() = 0;                                // 19
  virtual int32_t GetOption(uint32_t key, uint32_t* value) = 0;     // 20
  virtual const char16_t* GetText() = 0;                            // 21
  virtual uint32_t GetFormat() = 0;                                 // 22

 protected:
  ~CmxPathBlockList_i() = default;
};

// A read-only iterator over a list, with a cursor of its own.
class CmxPathBlockSafeIterater_i : public CmxUnknown_i {
 public:
  virtual int32_t GetList(CmxPathBlockList_i** out) = 0;         // 3
  virtual int32_t CreateIterator(CmxPathBlockList_i** out) = 0;  // 4

 protected:
  ~CmxPathBlockSafeIterater_i() = default;
};

// ---------------------------------------------------------------------------
// Interfaces the host implements

// The host's metadata container for one image file.
class CmxMetadataStore_i : public CmxUnknown_i {
 public:
  virtual int32_t GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) = 0;  // 3
  virtual int32_t SetValue(CmxPathBlockList_i* path, CmxVariant_i* in) = 0;   // 4
  virtual int32_t RemoveValue(CmxPathBlockList_i* path) = 0;                  // 5
  virtual int32_t Exists(CmxPathBlockList_i* path, bool* out) = 0;            // 6
  virtual uint16_t GetFormatCode() = 0;                                       // 7
  // Called once at the start of a rating write; the answer is ignored.
  virtual int32_t PrepareRatingWrite() = 0;  // 8

 protected:
  ~CmxMetadataStore_i() = default;
};

// The host's IPTC-IIM block, handed out by the store as the object value of
// "/$(IPTC)". Slots 3-14 and 16 belong to the host; the library calls only
// GetChangeFlags and Serialize.
class CmxIimBlock_i : public CmxUnknown_i {
 public:
  virtual int32_t HostOperation3() = 0;
  virtual int32_t HostOperation4() = 0;
  virtual int32_t HostOperation5() = 0;
  virtual int32_t HostOperation6() = 0;
  virtual int32_t HostOperation7() = 0;
  virtual int32_t HostOperation8() = 0;
  virtual int32_t HostOperation9() = 0;
  virtual int32_t HostOperation10() = 0;
  virtual int32_t HostOperation11() = 0;
  virtual int32_t HostOperation12() = 0;
  virtual int32_t HostOperation13() = 0;
  virtual int32_t HostOperation14() = 0;
  // 15: the first and second flag ask for a fresh digest, the third for the
  // digest's removal; read in that order of precedence.
  virtual int32_t GetChangeFlags(uint8_t* changed, uint8_t* changed_too, uint8_t* removed) = 0;
  virtual int32_t HostOperation16() = 0;
  // 17: writes the IIM bytes into the stream and leaves its position at the
  // start of the data written.
  virtual int32_t Serialize(CmxStream_i* stream) = 0;

 protected:
  ~CmxIimBlock_i() = default;
};

// ---------------------------------------------------------------------------
// The policy

class CmxConcord_i : public CmxUnknown_i {
 public:
  virtual int32_t SetMode(uint32_t mode) = 0;        // 3
  virtual uint32_t GetMode() = 0;                    // 4
  virtual int32_t SetFormatCode(uint32_t code) = 0;  // 5
  virtual uint32_t GetFormatCode() = 0;              // 6
  virtual int32_t Read(CmxPathBlockList_i* path, CmxMetadataStore_i* store,
                       CmxVariant_i* value) = 0;  // 7
  virtual int32_t ReadText(const char16_t* path, CmxMetadataStore_i* store,
                           CmxVariant_i* value) = 0;  // 8
  virtual int32_t Write(CmxPathBlockList_i* path, CmxMetadataStore_i* store,
                        CmxVariant_i* value) = 0;  // 9
  virtual int32_t WriteText(const char16_t* path, CmxMetadataStore_i* store,
                            CmxVariant_i* value) = 0;                               // 10
  virtual int32_t Remove(CmxPathBlockList_i* path, CmxMetadataStore_i* store) = 0;  // 11
  virtual int32_t RemoveText(const char16_t* path, CmxMetadataStore_i* store) = 0;  // 12
  virtual int32_t Synchronize(CmxMetadataStore_i* store) = 0;                       // 13

 protected:
  ~CmxConcord_i() = default;
};

// Policy modes.
enum CmxConcordMode : uint32_t {
  CMX_MODE_DROP_IIM = 0,   // synchronise, then remove the IIM block and its digest
  CMX_MODE_KEEP_IIM = 1,   // synchronise, then refresh the IPTC digest (default)
  CMX_MODE_READ_ONLY = 2,  // reads only
};

class CmxConcordFactory_i : public CmxUnknown_i {
 public:
  // reserved is ignored.
  virtual int32_t CreatePolicy(void* reserved, CmxConcord_i** out) = 0;  // 3

 protected:
  ~CmxConcordFactory_i() = default;
};

// ---------------------------------------------------------------------------
// Exports

extern "C" {
// Hands out the policy factory for CLSID_CmxConcordFactory.
CONCORD_EXPORT int32_t CreateObject(const CmxIID* clsid, const CmxIID* iid, void** out);
// The number of component objects alive; 0 means the library may be unloaded.
CONCORD_EXPORT uint32_t GetLivingObjectCount();
}

// Function pointer types for hosts that load the library with dlopen.
using CmxCreateObjectFn = int32_t (*)(const CmxIID*, const CmxIID*, void**);
using CmxGetLivingObjectCountFn = uint32_t (*)();

#endif  // CONCORD_CONCORD_H_
