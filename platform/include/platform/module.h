// module.h - loading the suite's libraries by their Windows file names.
//
//   ModuleFileName    "fitting.dll" -> "libfitting.so"
//   LoadModule        load a library by Windows name from a folder (null when missing)
//   LoadModuleFile    load a library by its full platform path
//   GetProc           look a function up by name (null when missing)
//   GetProcOrdinal    look a function up by its export number (null when missing)
//   FreeModule        release a loaded library
//   ModuleFolder      the folder of the library (or program) that holds an address
//
// Notes
//  1. A missing library or function returns null and never throws: callers leave the
//     feature that needs it off.
//  2. The library file is looked up case-insensitively in the folder, as Windows would
//     ("JGLYPH.dll" finds libjglyph.so).
//  3. Export numbers: a library of ours that is bound by number declares its table with
//     SUITE_ORDINALS (platform/ordinals.h); GetProcOrdinal reads that table.
//  4. A library may export `int SuiteDllAttach()`, which LoadModule and LoadModuleFile call
//     after loading it; a result of 0 unloads it again and the load fails, as a Windows DLL
//     whose entry point refuses the process attach.
#pragma once

#include <memory>
#include <string>

namespace platform {

struct Module;  // opaque

std::string ModuleFileName(const std::string& dllName);
Module* LoadModule(const std::string& folder, const std::string& dllName);
Module* LoadModuleFile(const std::string& path);
void* GetProc(Module* module, const char* name);
void* GetProcOrdinal(Module* module, int ordinal);
void FreeModule(Module* module);
std::string ModuleFolder(const void* address);

// Typed look-up: auto f = GetProcAs<int (*)(const char*)>(m, "FindLocation");
template <class Fn>
Fn GetProcAs(Module* module, const char* name) {
  return reinterpret_cast<Fn>(GetProc(module, name));
}
template <class Fn>
Fn GetProcOrdinalAs(Module* module, int ordinal) {
  return reinterpret_cast<Fn>(GetProcOrdinal(module, ordinal));
}

// Owning handle for code that does not need the Win32 shape.
struct ModuleDeleter {
  void operator()(Module* m) const { FreeModule(m); }
};
using ModulePtr = std::unique_ptr<Module, ModuleDeleter>;

}  // namespace platform
