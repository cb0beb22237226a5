// SPDX-License-Identifier: MIT
// The built libconcord.so as a host meets it: loaded with dlopen, used, and
// unloaded with dlclose; and its dynamic symbol table.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "concord/concord.h"

namespace {

// The defined, globally visible names of an ELF64 file's dynamic symbol
// table. Version-definition symbols (absolute, naming a version node) are
// not functions or data and are left out.
std::set<std::string> ExportedSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (file.size() < sizeof(Elf64_Ehdr)) {
    ADD_FAILURE() << path << " is too small for an ELF file";
    return names;
  }
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << path << " is not an ELF64 file";
    return names;
  }
  auto section = [&](size_t index) {
    Elf64_Shdr s;
    std::memcpy(&s, file.data() + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr strings = section(symbols.sh_link);
    for (size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym;
      std::memcpy(&sym, file.data() + symbols.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
      const unsigned bind = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx == SHN_ABS) continue;
      if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
      names.insert(std::string(file.data() + strings.sh_offset + sym.st_name));
    }
  }
  return names;
}

TEST(SharedLibrary, ExportsExactlyTheTwoEntryPoints) {
  const std::set<std::string> expected = {"CreateObject", "GetLivingObjectCount"};
  EXPECT_EQ(ExportedSymbols(CONCORD_LIBRARY_PATH), expected);
}

struct Library {
  void* handle = nullptr;
  CmxCreateObjectFn create_object = nullptr;
  CmxGetLivingObjectCountFn living = nullptr;

  bool Load() {
    handle = dlopen(CONCORD_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    create_object = reinterpret_cast<CmxCreateObjectFn>(dlsym(handle, "CreateObject"));
    living = reinterpret_cast<CmxGetLivingObjectCountFn>(dlsym(handle, "GetLivingObjectCount"));
    return create_object != nullptr && living != nullptr;
  }
};

// Loading, using and unloading twice in one process: the second load starts
// from a fresh registry, fresh locks and no manager.
TEST(SharedLibrary, LoadUseUnloadTwice) {
  for (int round = 0; round < 2; ++round) {
    Library lib;
    ASSERT_TRUE(lib.Load()) << dlerror();
    EXPECT_EQ(lib.living(), 0u);
    CmxConcordFactory_i* factory = nullptr;
    ASSERT_EQ(lib.create_object(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i,
                                reinterpret_cast<void**>(&factory)),
              MX_S_OK);
    std::vector<CmxConcord_i*> policies(8, nullptr);
    for (CmxConcord_i*& policy : policies) {
      ASSERT_EQ(factory->CreatePolicy(nullptr, &policy), MX_S_OK);
    }
    EXPECT_EQ(lib.living(), 1u + policies.size());
    EXPECT_EQ(policies[0]->SetMode(CMX_MODE_DROP_IIM), MX_S_OK);
    EXPECT_EQ(policies[0]->GetMode(), 0u);
    for (CmxConcord_i* policy : policies) EXPECT_EQ(policy->Release(), 0u);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(lib.living(), 0u);
    EXPECT_EQ(dlclose(lib.handle), 0) << dlerror();
  }
}

}  // namespace
