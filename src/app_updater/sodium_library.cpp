#include "app_updater/sodium_library.h"

#include "base/shared_library.h"

namespace vostrel::app_updater {

Result<SodiumLibrary> load_sodium_library(const char* name) {
  auto opened = open_shared_library("signature", name);
  if (!opened) return err(opened.error());
  SharedLibrary& lib = *opened;
  SodiumLibrary library;
  decltype(&::sodium_init) init = nullptr;
  const bool found = find_entry(lib, "sodium_init", init) &&
                     find_entry(lib, "crypto_sign_verify_detached", library.sign_verify_detached) &&
                     find_entry(lib, "sodium_memcmp", library.memcmp);
  if (!found) return missing_entry(lib);
  // 1 when the library was initialised already (another user in the process): as good.
  if (init() < 0) {
    return failed_initialisation(lib);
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
