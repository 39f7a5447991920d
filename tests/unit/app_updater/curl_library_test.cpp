// libcurl reached at the first request: the program does not carry it until then, the loaded
// table has every entry point, and a library that cannot be loaded or is not libcurl fails with
// a text naming it instead of crashing the request.
#include "app_updater/curl_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "maps_library.h"

namespace vostrel::app_updater {
namespace {

TEST(CurlLibrary, LoadedAtTheFirstUseWithEveryEntryPoint) {
  // Nothing in this test links libcurl, as nothing in the program does.
  ASSERT_FALSE(maps_library("libcurl.so")) << "libcurl is loaded before its first use";
  auto first = curl_library();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(maps_library("libcurl.so"));
  const CurlLibrary& curl = **first;
  EXPECT_NE(curl.easy_init, nullptr);
  EXPECT_NE(curl.easy_cleanup, nullptr);
  EXPECT_NE(curl.easy_setopt, nullptr);
  EXPECT_NE(curl.easy_getinfo, nullptr);
  EXPECT_NE(curl.easy_perform, nullptr);
  EXPECT_NE(curl.slist_append, nullptr);
  EXPECT_NE(curl.slist_free_all, nullptr);
  auto again = curl_library();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *first);  // one table for the process

  // The table drives a real handle.
  CURL* easy = curl.easy_init();
  ASSERT_NE(easy, nullptr);
  EXPECT_EQ(curl.easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1/"), CURLE_OK);
  curl.easy_cleanup(easy);
}

TEST(CurlLibrary, ALibraryThatIsNotThereOrNotLibcurlFailsWithItsName) {
  struct Case {
    const char* name;
    const char* library;
    std::string text_start;
  };
  const Case cases[] = {
      {"missing", "libvostrel-no-such-library.so.0",
       "cannot load the HTTP library libvostrel-no-such-library.so.0: "},
      {"not libcurl", "libc.so.6", "the HTTP library libc.so.6 has no curl_global_init"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = load_curl_library(c.library);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().starts_with(c.text_start)) << loaded.error();
  }
}

}  // namespace
}  // namespace vostrel::app_updater
