// A library loaded at its first use rather than with the program: the loader opens it once and
// looks its entry points up by name into a table typed from the library's own header. Failures
// are texts that name the library by what it is for ("the HTTP library libcurl.so.4 has no …").
//
// A table is a record of function pointers with a static `each_entry(table, visit)` that calls
// `visit(symbol, member)` for each of them, in the order they are looked up; the loader and the
// tests both go through it, so the list of entry points is written once.
#pragma once

#include <dlfcn.h>

#include <string>
#include <utility>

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

// Opens `name` and finds every entry point of `Table` in it; then `initialise`, when given, starts
// the library and answers false when it could not. The library is never closed. Fails with
// open_shared_library's text, missing_entry's for the first entry point it lacks, or
// failed_initialisation's.
template <typename Table>
Result<Table> load_shared_library(const char* what, const char* name,
                                  bool (*initialise)(const Table&) = nullptr) {
  auto opened = open_shared_library(what, name);
  if (!opened) return err(opened.error());
  Table table;
  bool found = true;
  Table::each_entry(table, [&](const char* symbol, auto& into) {
    found = found && find_entry(*opened, symbol, into);
  });
  if (!found) return missing_entry(*opened);
  if (initialise != nullptr && !initialise(table)) return failed_initialisation(*opened);
  return table;
}

// The table that `load` gives, loaded once for the process by whichever thread comes first (the
// others wait for it): the same table, or the same failure, at every call. The once is per type
// of `load`, so each library's getter passes a lambda of its own.
template <typename Table, typename Load>
Result<const Table*> load_once(Load load) {
  static const Result<Table> loaded = std::move(load)();
  if (!loaded) return err(loaded.error());
  return &*loaded;
}

}  // namespace vostrel
