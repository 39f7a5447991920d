// libsodium, loaded at the first signature check rather than with the program: only an update
// needs it, and most runs check no signature. The table holds the entry points that the
// signature check calls, typed as libsodium's header declares them.
#pragma once

#include <sodium.h>

#include "base/result.h"

namespace vostrel::app_updater {

struct SodiumLibrary {
  decltype(&::sodium_init) init = nullptr;
  decltype(&::crypto_sign_verify_detached) sign_verify_detached = nullptr;
  decltype(&::sodium_memcmp) memcmp = nullptr;
  decltype(&::crypto_generichash_init) generichash_init = nullptr;
  decltype(&::crypto_generichash_update) generichash_update = nullptr;
  decltype(&::crypto_generichash_final) generichash_final = nullptr;

  // Each entry point with its symbol, in the order they are looked up (base/shared_library.h).
  template <typename Table, typename Visit>
  static void each_entry(Table& sodium, Visit&& visit) {
    visit("sodium_init", sodium.init);
    visit("crypto_sign_verify_detached", sodium.sign_verify_detached);
    visit("sodium_memcmp", sodium.memcmp);
    visit("crypto_generichash_init", sodium.generichash_init);
    visit("crypto_generichash_update", sodium.generichash_update);
    visit("crypto_generichash_final", sodium.generichash_final);
  }
};

inline constexpr const char* kSodiumLibraryName = "libsodium.so.23";  // Debian's libsodium23

// libsodium (kSodiumLibraryName), loaded and initialised once for the process (any thread; the
// first call does the work); it stays loaded. Fails, the same way each time, when the library or
// one of its entry points cannot be found, or its initialisation fails.
Result<const SodiumLibrary*> sodium_library();

// What sodium_library does once: loads the library of that name (never unloaded), finds every
// entry point and initialises it.
Result<SodiumLibrary> load_sodium_library(const char* name);

}  // namespace vostrel::app_updater
