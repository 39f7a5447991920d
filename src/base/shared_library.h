// A library loaded at its first use rather than with the program: the loader opens it once and
// looks its entry points up by name into a table typed from the library's own header. Failures
// are texts that name the library by what it is for ("the HTTP library libcurl.so.4 has no …").
#pragma once

#include <dlfcn.h>

#include <string>

#include "base/result.h"

namespace vostrel {

struct SharedLibrary {
  void* handle = nullptr;  // stays open for the process's life: tables point into the library
  std::string what;        // what it is for, as texts name it ("HTTP", "signature", ...)
  std::string name;        // the file name it was loaded by
  std::string missing;     // the first entry point that was not found, once one was not
};

// Opens `name` (resolving every symbol now, keeping them out of the global scope). Fails with
// "cannot load the <what> library <name>: <the loader's reason>".
inline Result<SharedLibrary> open_shared_library(const char* what, const char* name) {
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return err(std::string("cannot load the ") + what + " library " + name + ": " +
               (reason != nullptr ? reason : "unknown error"));
  }
  return SharedLibrary{handle, what, name, {}};
}

// Looks `symbol` up into `into`; false, with the name kept in `missing`, when it is not there.
template <typename Function>
bool find_entry(SharedLibrary& library, const char* symbol, Function& into) {
  into = reinterpret_cast<Function>(dlsym(library.handle, symbol));
  if (into == nullptr) library.missing = symbol;
  return into != nullptr;
}

// "the <what> library <name> has no <missing>"
inline Error missing_entry(const SharedLibrary& library) {
  return err("the " + library.what + " library " + library.name + " has no " + library.missing);
}

// "the <what> library <name> cannot be initialised"
inline Error failed_initialisation(const SharedLibrary& library) {
  return err("the " + library.what + " library " + library.name + " cannot be initialised");
}

}  // namespace vostrel
