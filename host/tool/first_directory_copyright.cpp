// SPDX-License-Identifier: MIT
#include "host/tool/first_directory_copyright.h"

#include "host/tool/messages.h"

namespace concord::tool {
namespace {

const Property& Copyright() { return *FindProperty("Copyright"); }

}  // namespace

PropertyValue ReadFirstDirectoryCopyright(const store::ExivStore& store) {
  PropertyValue value;
  if (std::optional<std::u16string> text = store.GetFirstDirectoryCopyright()) {
    value.present = true;
    value.text = std::move(*text);
  }
  return value;
}

bool FollowWithFirstDirectory(PolicySession& policy, store::ExivStore& store, std::string* reason) {
  const PropertyValue copy = ReadFirstDirectoryCopyright(store);
  if (!copy.present) return true;
  const ReadResult now = ReadReconciled(policy, &store, Copyright(), Form::kXmp);
  if (CMX_FAILED(now.code)) {
    *reason = "cannot read Copyright to keep the first image directory's copy in step: " +
              DescribeFailure(now.code, &Copyright(), Form::kXmp);
    return false;
  }
  // An absent value or a list is never copied over, and equal text skips the write, so a copy
  // already in step leaves the store untouched.
  if (!now.value.present || now.value.is_list || now.value.text == copy.text) return true;
  const int32_t hr = store.SetFirstDirectoryCopyright(now.value.text);
  // A read-only original keeps its copy; the store records that it was
  // left as it is, which the file's line says.
  if (hr == store::STORE_E_READONLY) return true;
  if (CMX_FAILED(hr)) {
    *reason = "cannot write the first image directory's copy of Copyright: " +
              DescribeFailure(hr, &Copyright());
  }
  return CMX_SUCCEEDED(hr);
}

bool RemoveFirstDirectoryCopyright(store::ExivStore& store, std::string* reason) {
  const int32_t hr = store.RemoveFirstDirectoryCopyright();
  if (hr == store::STORE_E_READONLY) return true;  // left as it is, as above
  if (CMX_FAILED(hr)) {
    *reason = "cannot remove the first image directory's copy of Copyright: " +
              DescribeFailure(hr, &Copyright());
  }
  return CMX_SUCCEEDED(hr);
}

}  // namespace concord::tool
