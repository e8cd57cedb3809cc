// LoadedSdk.h - the SDK as a caller sees it: a copy of the library in a test folder, loaded with
// dlopen and bound by name.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "TestFolder.h"

namespace scanlink_test {

class LoadedSdk {
 public:
  explicit LoadedSdk(const TestFolder& folder) {
    path_ = folder.Copy(SCANLINK_LIB);
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) ADD_FAILURE() << dlerror();
  }
  ~LoadedSdk() {
    if (handle_) dlclose(handle_);
  }
  LoadedSdk(const LoadedSdk&) = delete;
  LoadedSdk& operator=(const LoadedSdk&) = delete;

  void* Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
  template <class Fn>
  Fn* Get(const char* name) const {
    auto* fn = reinterpret_cast<Fn*>(Symbol(name));
    if (fn == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return fn;
  }

 private:
  std::string path_;
  void* handle_ = nullptr;
};

}  // namespace scanlink_test
