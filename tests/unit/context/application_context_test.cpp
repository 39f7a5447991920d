// The builder: the record's members, the package metadata, the default window icon, and the
// failure of a literal that does not parse.
#include "context/application_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "context/embedded_data.h"
#include "context/icon_image.h"
#include "context_test_support.h"
#include "web/semver.h"

namespace vostrel::context {
namespace {

TEST(ApplicationContext, HoldsEveryMemberOfTheBuiltInRecord) {
  const ApplicationContext context = testing::built_in_context();
  EXPECT_EQ(context.configuration.product_name, "Vostrel");
  EXPECT_EQ(context.configuration.identifier, testing::kIdentifier);
  // Of the four optional members only the default window icon is set.
  EXPECT_FALSE(context.application_icon.has_value());
  EXPECT_TRUE(context.default_window_icon.has_value());
  EXPECT_FALSE(context.tray_entry_icon.has_value());
  EXPECT_FALSE(context.global_script_api.has_value());
  ASSERT_NE(context.assets, nullptr);
  ASSERT_EQ(context.assets->iterate().size(), 1u);
  EXPECT_EQ(context.assets->iterate()[0].key, "/index.html");
  // Equal data pointers show the entry refers to the embedded compressed bytes in place rather
  // than a copy.
  EXPECT_EQ(context.assets->iterate()[0].compressed.data(), embedded_start_page().data());
}

TEST(ApplicationContext, TwoBuildsHaveTheSameValues) {
  const ApplicationContext a = testing::built_in_context();
  const ApplicationContext b = testing::built_in_context();
  // Configurations are compared through their dumped JSON text, so equal dumps stand for equal
  // values.
  Result<nlohmann::json> ja = configuration_json(a.configuration);
  Result<nlohmann::json> jb = configuration_json(b.configuration);
  ASSERT_TRUE(ja.ok() && jb.ok());
  EXPECT_EQ(ja.value().dump(), jb.value().dump());
  EXPECT_EQ(a.package.name, b.package.name);
  EXPECT_EQ(a.package.version, b.package.version);
  // Both builds point at the same pixel bytes, so each build reads the icon from the same embedded
  // data.
  EXPECT_EQ(a.default_window_icon->pixels().data(), b.default_window_icon->pixels().data());
}

TEST(PackageMetadata, NamesAndVersionsTheApplication) {
  const ApplicationContext context = testing::built_in_context();
  const PackageMetadata& package = context.package;
  EXPECT_EQ(package.name, "Vostrel");
  // 0.2.2 with empty pre-release and build parts, so to_string prints no separators after the
  // patch number.
  EXPECT_EQ(package.version, (web::SemVer{0, 2, 2, {}, {}}));
  EXPECT_EQ(web::to_string(package.version), "0.2.2");
  EXPECT_TRUE(package.version.pre_release.empty());
  EXPECT_TRUE(package.version.build.empty());
  EXPECT_EQ(package.authors, "Vostrel");
  EXPECT_EQ(package.description, "Vostrel Desktop");
  EXPECT_EQ(package.module_name, "vostrel_desktop");
  // Separate values that repeat the configuration's.
  EXPECT_EQ(package.name, context.configuration.product_name);
  EXPECT_EQ(web::to_string(package.version), context.configuration.version);
  // Equal text but a different buffer from the configuration's optional product name: the package
  // holds its own copy.
  EXPECT_NE(package.name.data(), context.configuration.product_name->data());
}

TEST(DefaultWindowIcon, IsThe512SquareWithTransparentRoundedCorners) {
  const ApplicationContext context = testing::built_in_context();
  ASSERT_TRUE(context.default_window_icon.has_value());
  const IconImage& icon = *context.default_window_icon;
  EXPECT_EQ(icon.width, 512u);
  EXPECT_EQ(icon.height, 512u);
  // 512 × 512 pixels × 4 RGBA bytes = 1048576.
  ASSERT_EQ(icon.pixels().size(), 1048576u);
  EXPECT_TRUE(check_icon_image(icon).ok());
  // Referred to in place, not copied.
  EXPECT_EQ(icon.pixels().data(), embedded_icon().rgba.data());

  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    // Row-major RGBA: pixel (256, 256) starts at byte (256 × 512 + 256) × 4 = 525312.
    const auto p = icon.pixels().subspan((std::size_t{y} * icon.width + x) * 4, 4);
    return std::vector<std::uint8_t>(p.begin(), p.end());
  };
  const std::vector<std::uint8_t> clear{0, 0, 0, 0};
  // The four corners and (20, 20), still inside a rounded corner, are fully clear.
  for (auto [x, y] : {std::pair{0u, 0u}, {511u, 0u}, {0u, 511u}, {511u, 511u}, {20u, 20u}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(pixel(x, y), clear);
  }
  // Edge midpoints and the centre are opaque, alpha 255.
  for (auto [x, y] : {std::pair{256u, 0u}, {0u, 256u}, {256u, 256u}, {511u, 256u}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(pixel(x, y)[3], 255);
  }
  // Every fully transparent pixel is four zero bytes.
  for (std::size_t i = 0; i < icon.pixels().size(); i += 4) {
    // Byte i + 3 is alpha; where it is zero the three colour bytes must OR to zero.
    if (icon.pixels()[i + 3] == 0) {
      ASSERT_EQ(icon.pixels()[i] | icon.pixels()[i + 1] | icon.pixels()[i + 2], 0) << i;
    }
  }
}

TEST(IconImageCheck, AcceptsOnlyWidthTimesHeightTimesFourBytes) {
  static const std::uint8_t kBytes[64] = {};
  struct Case {
    const char* name;
    IconImage image;
    bool accepted;
  };
  // A 2 × 2 image needs 16 bytes, so 15 and 12 fail; 0 × 0 passes with no bytes; 2 × 4 needs 32,
  // not 24. 65536 × 65536 wraps to 0 in 32 bits, matching the empty span, so its refusal shows the
  // size is computed without wrapping.
  const Case cases[] = {
      {"2x2 constant", {std::span<const std::uint8_t>(kBytes, 16), 2, 2}, true},
      {"4x4 owned", {std::vector<std::uint8_t>(64), 4, 4}, true},
      {"empty", {std::span<const std::uint8_t>(), 0, 0}, true},
      {"one byte short", {std::span<const std::uint8_t>(kBytes, 15), 2, 2}, false},
      {"a whole pixel short", {std::span<const std::uint8_t>(kBytes, 12), 2, 2}, false},
      {"swapped size", {std::vector<std::uint8_t>(24), 2, 4}, false},
      {"size beyond 32 bits", {std::span<const std::uint8_t>(kBytes, 0), 65536, 65536}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_icon_image(c.image).ok(), c.accepted);
  }
  Result<void> refused = check_icon_image({std::vector<std::uint8_t>(12), 2, 2});
  ASSERT_FALSE(refused.ok());
  // The message names both the byte count found, 12, and the one needed, 2 × 2 × 4 = 16.
  EXPECT_NE(refused.error().find("12"), std::string::npos);
  EXPECT_NE(refused.error().find("16"), std::string::npos);
}

TEST(BuildApplicationContext, ALiteralThatDoesNotParseStopsTheBuild) {
  struct Case {
    const char* name;
    void (*damage)(ContextLiterals&);
    const char* error;
  };
  // Errors take the form of an unwrap failure text; for the versions only the shared prefix is
  // checked, since the parser's own wording follows it.
  const Case cases[] = {
      {"home page URL", [](ContextLiterals& l) { l.home_page_url = "/fr/rooms"; },
       "called `Result::unwrap()` on an `Err` value: Error(\"relative URL without a base\")"},
      {"home page host", [](ContextLiterals& l) { l.home_page_url = "https://exa mple.com/"; },
       "called `Result::unwrap()` on an `Err` value: Error(\"invalid domain character\")"},
      {"version", [](ContextLiterals& l) { l.package_version = "0.2"; },
       "called `Result::unwrap()` on an `Err` value: Error(\""},
      {"version with a leading v", [](ContextLiterals& l) { l.package_version = "v0.2.2"; },
       "called `Result::unwrap()` on an `Err` value: Error(\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from fresh built-in literals and damages one field, so only that field can
    // make the build fail.
    ContextLiterals literals = built_in_literals();
    c.damage(literals);
    Result<ApplicationContext> built =
        build_application_context(testing::built_in_assets(), std::move(literals));
    ASSERT_FALSE(built.ok());
    EXPECT_TRUE(built.error().starts_with(c.error)) << built.error();
    // Every message closes the quoted error text and the Error(...) around it.
    EXPECT_TRUE(built.error().ends_with("\")")) << built.error();
  }
}

}  // namespace
}  // namespace vostrel::context
