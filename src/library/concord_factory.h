// SPDX-License-Identifier: MIT
// The factory CreateObject hands out; its one operation creates policies.
#ifndef CONCORD_LIBRARY_CONCORD_FACTORY_H_
#define CONCORD_LIBRARY_CONCORD_FACTORY_H_

#include "concord/concord.h"
#include "runtime/interface_impl.h"

namespace mxCOMNs {

class CmxConcordFactory : public CmxInterfaceImplObjectRoot<MultiThreadPolicy>,
                          public CmxConcordFactory_i {
 public:
  CMX_BEGIN_INTERFACE_MAP(CmxConcordFactory, CmxConcordFactory_i)
  CMX_INTERFACE_ENTRY(CmxConcordFactory_i)
  CMX_END_INTERFACE_MAP()

  int32_t CreatePolicy(void* reserved, CmxConcord_i** out) override;

 protected:
  CmxConcordFactory() = default;
  virtual ~CmxConcordFactory() = default;
};

}  // namespace mxCOMNs

#endif  // CONCORD_LIBRARY_CONCORD_FACTORY_H_
