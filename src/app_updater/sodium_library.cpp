#include "app_updater/sodium_library.h"

#include <dlfcn.h>

#include <string>

namespace vostrel::app_updater {
namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function& into, std::string& missing) {
  into = reinterpret_cast<Function>(dlsym(handle, name));
  if (into == nullptr) missing = name;
  return into != nullptr;
}

}  // namespace

Result<SodiumLibrary> load_sodium_library(const char* name) {
  // The handle stays open for the process's life: the table points into the library.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return err(std::string("cannot load the signature library ") + name + ": " +
               (reason != nullptr ? reason : "unknown error"));
  }
  SodiumLibrary library;
  decltype(&::sodium_init) init = nullptr;
  std::string missing;
  const bool found =
      resolve(handle, "sodium_init", init, missing) &&
      resolve(handle, "crypto_sign_verify_detached", library.sign_verify_detached, missing) &&
      resolve(handle, "sodium_memcmp", library.memcmp, missing);
  if (!found) return err(std::string("the signature library ") + name + " has no " + missing);
  // 1 when the library was initialised already (another user in the process): as good.
  if (init() < 0) {
    return err(std::string("the signature library ") + name + " cannot be initialised");
  }
  return library;
}

Result<const SodiumLibrary*> sodium_library() {
  // Loaded once, by whichever thread comes first; the others wait for it.
  static const Result<SodiumLibrary> loaded = load_sodium_library(kSodiumLibraryName);
  if (!loaded) return err(loaded.error());
  return &*loaded;
}

}  // namespace vostrel::app_updater
