// module.cpp - the suite's libraries loaded by their Windows file names (dlopen/dlsym).
//
//   ModuleFileName / LoadModule / LoadModuleFile / GetProc / GetProcOrdinal / FreeModule /
//   ModuleFolder
#include "platform/module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/ordinals.h"

namespace platform {

struct Module {
  void* handle;
};

namespace {

constexpr const char kOrdinalTableSymbol[] = "SuiteOrdinalTable";
constexpr const char kAttachSymbol[] = "SuiteDllAttach";

bool EndsWithDll(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0;
}

bool PathExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// The entry of folder whose name equals fileName ignoring ASCII case ("" when none).
std::string FindCaseInsensitive(const std::string& folder, const std::string& fileName) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, fileName.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string ModuleFileName(const std::string& dllName) {
  std::string stem = EndsWithDll(dllName) ? dllName.substr(0, dllName.size() - 4) : dllName;
  return "lib" + stem + ".so";
}

Module* LoadModule(const std::string& folder, const std::string& dllName) {
  if (dllName.empty()) return nullptr;
  const std::string fileName = ModuleFileName(dllName);
  if (fileName.find('/') != std::string::npos) return nullptr;
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::string path = prefix + fileName;
  if (!PathExists(path)) {
    const std::string onDisk = FindCaseInsensitive(folder, fileName);
    if (onDisk.empty()) return nullptr;
    path = prefix + onDisk;
  }
  return LoadModuleFile(path);
}

Module* LoadModuleFile(const std::string& path) {
  // dlopen searches the library path for a name without a slash; a file path always has one.
  if (path.empty()) return nullptr;
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  // A library that exports the attach entry may refuse to be loaded, as a DLL entry point can.
  using AttachFn = int (*)();
  dlerror();
  if (auto attach = reinterpret_cast<AttachFn>(dlsym(handle, kAttachSymbol))) {
    if (attach() == 0) {
      dlclose(handle);
      return nullptr;
    }
  }
  Module* module = new (std::nothrow) Module{handle};
  if (module == nullptr) dlclose(handle);
  return module;
}

void* GetProc(Module* module, const char* name) {
  if (!module || !module->handle || !name) return nullptr;
  dlerror();
  return dlsym(module->handle, name);
}

void* GetProcOrdinal(Module* module, int ordinal) {
  using TableFn = const SuiteOrdinal* (*)(int*);
  auto table = reinterpret_cast<TableFn>(GetProc(module, kOrdinalTableSymbol));
  if (!table) return nullptr;
  int count = 0;
  const SuiteOrdinal* entries = table(&count);
  if (!entries) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (entries[i].ordinal == ordinal && entries[i].name) return GetProc(module, entries[i].name);
  }
  return nullptr;
}

void FreeModule(Module* module) {
  if (!module) return;
  if (module->handle) dlclose(module->handle);
  delete module;
}

std::string ModuleFolder(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
    return {};
  }
  std::string file = map && map->l_name ? map->l_name : "";
  if (file.empty()) {
    // The main program has no name in the link map; its file is /proc/self/exe.
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    file.assign(exe, static_cast<size_t>(n));
  }
  char resolved[PATH_MAX];
  if (realpath(file.c_str(), resolved)) file = resolved;
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace platform
