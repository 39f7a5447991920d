#include "app_updater/sodium_library.h"

#include "base/shared_library.h"

namespace vostrel::app_updater {
namespace {

// 1 when the library was initialised already (another user in the process): as good.
bool initialise(const SodiumLibrary& sodium) { return sodium.init() >= 0; }

}  // namespace

Result<SodiumLibrary> load_sodium_library(const char* name) {
  return load_shared_library<SodiumLibrary>("signature", name, initialise);
}

Result<const SodiumLibrary*> sodium_library() {
  return load_once<SodiumLibrary>([] { return load_sodium_library(kSodiumLibraryName); });
}

}  // namespace vostrel::app_updater
