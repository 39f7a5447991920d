// The GTK backend's tray without a desktop: the icon file holds the built-in icon's own PNG
// bytes, which decode to exactly the pixels of the context's icon, in a folder closed to others,
// replaced whole. (The indicator library's loading is a row of
// tests/unit/app_updater/shared_library_test.cpp.)
#include "shell/gtk/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "context/embedded_data.h"

namespace vostrel::shell::gtk {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, with no newline translation, so the result can be compared
// byte for byte with a PNG.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes a private temporary directory for one test and removes it, with everything under it, when
// the test ends. Removal errors go into an ignored error_code, so the destructor cannot throw.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "vostrel-tray-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX of the writable string in place, so path_ gets the name
    // that was really created.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Lists the plain names in a folder. The tests compare against lists of one name, so the
// unspecified order of directory iteration does not matter.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(TrayIconFile, HoldsTheIconFileThatDecodesToTheContextsPixels) {
  const context::EmbeddedPixels icon = context::embedded_icon();
  // The embedded bytes are the source file's, byte for byte.
  ASSERT_EQ(std::vector<std::uint8_t>(icon.png.begin(), icon.png.end()),
            read_bytes(fs::path(VOSTREL_SOURCE_DIR) / "icons" / "icon.png"));

  Folder runtime;
  const fs::path folder = runtime.path() / "fr.example.app";
  auto written = write_tray_icon_file(icon.png, folder.string(), "fr.example.app");
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->folder, folder.string());
  EXPECT_EQ(written->name, "fr.example.app");
  // Once the type bits are masked off with perms::all, only the owner may read, write or enter the
  // folder: mode 0700.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // A single name in the folder shows that no temporary file was left beside the icon after
  // writing.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"fr.example.app.png"});  // no .part left

  const fs::path file = folder / "fr.example.app.png";
  GError* error = nullptr;
  GdkPixbuf* decoded = gdk_pixbuf_new_from_file(file.c_str(), &error);
  ASSERT_NE(decoded, nullptr) << (error != nullptr ? error->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(decoded), static_cast<int>(icon.width));
  ASSERT_EQ(gdk_pixbuf_get_height(decoded), static_cast<int>(icon.height));
  ASSERT_EQ(gdk_pixbuf_get_n_channels(decoded), 4);
  ASSERT_EQ(gdk_pixbuf_get_bits_per_sample(decoded), 8);
  // Decoded rows may be padded, so row y starts at y times the rowstride, while the context's RGBA
  // rows are packed at width times 4 bytes. For a 32-pixel-wide icon that is 128 bytes compared
  // per row. The 4-channel, 8-bit checks above make both layouts the same bytes before memcmp.
  const int stride = gdk_pixbuf_get_rowstride(decoded);
  const guchar* pixels = gdk_pixbuf_read_pixels(decoded);
  const std::size_t row = std::size_t{icon.width} * 4;
  std::size_t differing_rows = 0;
  for (std::uint32_t y = 0; y < icon.height; ++y) {
    if (std::memcmp(pixels + std::size_t(y) * stride, icon.rgba.data() + y * row, row) != 0) {
      ++differing_rows;
    }
  }
  EXPECT_EQ(differing_rows, 0u) << "the file shows the context's icon, pixel for pixel";
  g_object_unref(decoded);
}

// The folder starts at mode 0775 and holds a 20000-byte file, while the new icon is only 8 bytes.
// Reading back exactly those 8 bytes shows the old file was replaced whole, with none of its tail
// left. The final mode shows the existing folder was tightened to 0700.
TEST(TrayIconFile, ReplacesAnOlderFileWholeAndClosesTheFolder) {
  Folder runtime;
  const fs::path folder = runtime.path() / "app";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                              fs::perms::others_exec);
  { std::ofstream(folder / "app.png") << std::string(20000, 'o'); }  // longer than the new one
  // These eight bytes only begin like a PNG, and the writer still stores them as given, so it
  // needs no decodable image.
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto written = write_tray_icon_file(png, folder.string(), "app");
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_bytes(folder / "app.png"), png);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"app.png"});
}

// Each failure text names the step and the full path, followed by the system's error message for
// it.
TEST(TrayIconFile, FailuresNameThePlaceAndLeaveNoPartialFile) {
  Folder runtime;
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G'};
  // A file where the folder would go.
  { std::ofstream(runtime.path() / "taken") << "x"; }
  // A folder, not empty, where the icon file would go: the replace fails.
  fs::create_directories(runtime.path() / "blocked" / "app.png" / "inside");
  struct Case {
    const char* name;
    fs::path folder;
    std::string text;
  };
  // Creating a folder under a regular file fails with ENOTDIR. Replacing a name that is a
  // non-empty directory fails with EISDIR. The expected texts end with those errors' usual
  // messages.
  const Case cases[] = {
      {"the folder cannot be made", runtime.path() / "taken" / "app",
       "cannot create the tray icon's folder " + (runtime.path() / "taken" / "app").string() +
           ": Not a directory"},
      {"the file cannot be replaced", runtime.path() / "blocked",
       "cannot write the tray icon " + (runtime.path() / "blocked" / "app.png").string() +
           ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = write_tray_icon_file(png, c.folder.string(), "app");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), c.text);
  }
  // After the failed replace, the blocking directory is still the only entry, so no partial file
  // remains beside it.
  EXPECT_EQ(names_in(runtime.path() / "blocked"), std::vector<std::string>{"app.png"});
}

}  // namespace
}  // namespace vostrel::shell::gtk
