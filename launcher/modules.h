// How the program finds and loads its modules: the launcher its window, the
// window its printing and Wayland modules, by one rule. Plain POSIX calls
// only, since the launcher links no Qt.
//
// A module's file is looked for beside the program (a build tree), then in
// the installed module folder. It is loaded only when it is a regular file
// owned by root or by the user running the program, that neither its group
// nor others may write, and only when it comes from the same build as the
// program.
#pragma once

#include <string>

namespace brv {

// One of our modules, loaded on first use and never unloaded: its objects
// live until the process ends.
class Module {
 public:
  explicit Module(const char* fileName) : fileName_(fileName) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The address of `name` in the module, loading it on the first call, or
  // nullptr with the reason in *why. A module refused once stays refused.
  void* symbol(const char* name, std::string* why);
  bool loaded() const { return handle_ != nullptr; }

 private:
  const char* fileName_;
  void* handle_ = nullptr;
  std::string refused_;
};

}  // namespace brv

// Every module carries the build it comes from under this name (a C string);
// the loader compares it with its own before it looks up anything else.
#define BRV_MODULE_BUILD_SYMBOL "brvModuleBuild"

// What a module exports: its entries and build id, nothing else.
#ifdef _WIN32
#define BRV_MODULE_EXPORT __declspec(dllexport)
#else
#define BRV_MODULE_EXPORT __attribute__((visibility("default")))
#endif
