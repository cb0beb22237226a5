// SPDX-License-Identifier: MIT
//
// A host writer's first reading: load libconcord with dlopen, get the
// factory, create a policy, set its mode, and release everything, printing
// each step and the living-object count.
//
//   example_host [path/to/libconcord.so]
#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>

#include "concord/concord.h"

namespace {

bool Check(const char* step, int32_t result) {
  std::printf("%-44s -> 0x%08" PRIx32 "%s\n", step, static_cast<uint32_t>(result),
              CMX_SUCCEEDED(result) ? "" : "  (failed)");
  return CMX_SUCCEEDED(result);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : CONCORD_DEFAULT_LIBRARY;
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "example_host: cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  auto create_object = reinterpret_cast<CmxCreateObjectFn>(dlsym(library, "CreateObject"));
  auto living = reinterpret_cast<CmxGetLivingObjectCountFn>(dlsym(library, "GetLivingObjectCount"));
  if (create_object == nullptr || living == nullptr) {
    std::fprintf(stderr, "example_host: %s does not export the concord entry points\n", path);
    dlclose(library);
    return 1;
  }
  std::printf("loaded %s\n", path);
  std::printf("living objects: %" PRIu32 "\n", living());

  int status = 1;
  CmxConcordFactory_i* factory = nullptr;
  if (Check("CreateObject(CLSID_CmxConcordFactory)",
            create_object(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i,
                          reinterpret_cast<void**>(&factory)))) {
    CmxConcord_i* policy = nullptr;
    if (Check("factory->CreatePolicy", factory->CreatePolicy(nullptr, &policy))) {
      std::printf("policy mode after creation: %" PRIu32 "\n", policy->GetMode());
      Check("policy->SetMode(0)", policy->SetMode(CMX_MODE_DROP_IIM));
      std::printf("policy mode now: %" PRIu32 "\n", policy->GetMode());
      // A mode above 2 is refused and the old mode stays.
      Check("policy->SetMode(3)", policy->SetMode(3));
      std::printf("living objects with factory and policy: %" PRIu32 "\n", living());
      policy->Release();
      status = 0;
    }
    factory->Release();
  }
  std::printf("living objects after release: %" PRIu32 "\n", living());
  dlclose(library);
  std::printf("unloaded\n");
  return status;
}
