// The built-in configuration's JSON form: the whole document against the golden file generated
// from the configuration directory, then object by object against what the readers rely on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "context/app_configuration.h"
#include "context_test_support.h"

namespace vostrel::context {
namespace {

using nlohmann::json;
using testing::home_page;
using testing::kIdentifier;
using testing::kServiceOrigin;

// Builds the built-in context, which aborts the process if it cannot be built, and serialises its
// configuration. On a serialisation error it records a non-fatal failure and returns a null json,
// so the later lookups with at() throw and gtest reports them as failures of the test.
json built_in_json() {
  ApplicationContext context = testing::built_in_context();
  Result<json> form = configuration_json(context.configuration);
  EXPECT_TRUE(form.ok()) << form.error();
  return form.ok() ? form.value() : json();
}

// nlohmann::json keeps object members in a std::map by default, so items() yields keys sorted by
// byte value, whatever order the writer inserted them in; the key-order test relies on this.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(ConfigurationJson, MatchesTheGoldenFileGeneratedFromTheSources) {
  // The golden file's path is a string literal joined at compile time to the generated-directory
  // macro, so the test reads whatever the build wrote under context/configuration.json.
  constexpr const char* kGoldenJson = VOSTREL_GENERATED_DIR "/context/configuration.json";
  std::ifstream file(kGoldenJson);
  // Stops the test if the golden file cannot be opened, printing the path that was tried.
  ASSERT_TRUE(file) << kGoldenJson;
  std::stringstream text;
  // Reads the whole file in one go, so the exact text can be compared below as well as the parsed
  // value.
  text << file.rdbuf();
  const json golden = json::parse(text.str());
  const json form = built_in_json();
  // json equality compares numbers by value across kinds, so 1320 and 1320.0 count as equal here;
  // only the text comparison after it catches a double written without its fractional digit. That
  // comparison also needs two-space indenting and exactly one trailing newline.
  EXPECT_EQ(form, golden);
  // The same text too: whole doubles keep their fractional digit, as in the golden file.
  EXPECT_EQ(form.dump(2) + "\n", text.str());
}

TEST(ConfigurationJson, EveryObjectListsItsKeysInByteOrder) {
  // One expectation: a JSON Pointer (the empty text names the root object) and the member names
  // that object must hold, listed in byte order.
  struct Case {
    const char* pointer;
    std::vector<std::string> keys;
  };
  // Byte order puts capitals before lower case, so "iOS" comes before "icon" because 'O' sorts
  // before 'c', and "macOSPrivateApi" comes before "security".
  const Case cases[] = {
      {"", {"app", "build", "bundle", "identifier", "plugins", "productName", "version"}},
      {"/app", {"enableGTKAppId", "macOSPrivateApi", "security", "windows", "withGlobalScriptApi"}},
      {"/app/security",
       {"assetProtocol", "capabilities", "dangerousDisableAssetCspModification", "freezePrototype",
        "pattern"}},
      {"/app/security/assetProtocol", {"enable", "scope"}},
      {"/app/security/pattern", {"use"}},
      {"/build", {"additionalWatchFolders", "devUrl", "frontendDist", "removeUnusedCommands"}},
      {"/bundle",
       {"active", "android", "createUpdaterArtifacts", "iOS", "icon", "linux", "macOS", "targets",
        "useLocalToolsDir", "windows"}},
      {"/bundle/windows",
       {"allowDowngrades", "certificateThumbprint", "digestAlgorithm", "minimumWebview2Version",
        "nsis", "signCommand", "timestampUrl", "tsp", "webviewInstallMode", "wix"}},
      {"/bundle/windows/webviewInstallMode", {"silent", "type"}},
      {"/bundle/linux", {"appimage", "deb", "rpm"}},
      {"/bundle/linux/appimage", {"bundleMediaFramework", "files"}},
      {"/bundle/linux/deb", {"files"}},
      {"/bundle/linux/rpm", {"epoch", "files", "release"}},
      {"/bundle/macOS", {"dmg", "files", "hardenedRuntime", "minimumSystemVersion"}},
      {"/bundle/macOS/dmg", {"appPosition", "applicationFolderPosition", "windowSize"}},
      {"/bundle/macOS/dmg/windowSize", {"height", "width"}},
      {"/bundle/macOS/dmg/appPosition", {"x", "y"}},
      {"/bundle/iOS", {"minimumSystemVersion"}},
      {"/bundle/android", {"autoIncrementVersionCode", "minSdkVersion"}},
      {"/plugins", {"deep-link", "updater"}},
      {"/plugins/deep-link", {"desktop"}},
      {"/plugins/deep-link/desktop", {"schemes"}},
      {"/plugins/updater", {"endpoints", "pubkey", "windows"}},
      {"/plugins/updater/windows", {"installMode"}},
  };
  const json form = built_in_json();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    // at() with a pointer throws if any step of the path is missing, and gtest reports that as a
    // failure of the test.
    const json& object = form.at(json::json_pointer(c.pointer));
    // An ASSERT inside the loop ends the whole test at the first pointer that does not name an
    // object.
    ASSERT_TRUE(object.is_object());
    EXPECT_EQ(keys_of(object), c.keys);
  }
}

TEST(ConfigurationJson, HoldsTheBuiltInValues) {
  // Held as a std::string so the updater endpoint below can be built by concatenation.
  const std::string origin(kServiceOrigin);
  struct Case {
    const char* pointer;
    json value;
  };
  // A braced list of string-and-value pairs becomes a JSON object, and object comparison ignores
  // member order; so the webviewInstallMode entry matches whatever order its members have. The
  // nullptr entries require the member to be present with a null value.
  const Case cases[] = {
      {"/productName", "Vostrel"},
      {"/version", "0.2.2"},
      {"/identifier", std::string(kIdentifier)},
      {"/app/enableGTKAppId", false},
      {"/app/macOSPrivateApi", false},
      {"/app/withGlobalScriptApi", false},
      {"/app/security/assetProtocol", {{"enable", false}, {"scope", json::array()}}},
      {"/app/security/capabilities", json::array()},
      {"/app/security/dangerousDisableAssetCspModification", false},
      {"/app/security/freezePrototype", false},
      {"/app/security/pattern", {{"use", "brownfield"}}},
      {"/build/additionalWatchFolders", json::array()},
      {"/build/devUrl", home_page()},
      {"/build/frontendDist", "../dist"},
      {"/build/removeUnusedCommands", false},
      {"/bundle/active", true},
      {"/bundle/targets", "all"},
      {"/bundle/createUpdaterArtifacts", false},
      {"/bundle/icon", {"icons/icon.icns", "icons/icon.ico", "icons/icon.png"}},
      {"/bundle/useLocalToolsDir", false},
      {"/bundle/windows/digestAlgorithm", nullptr},
      {"/bundle/windows/certificateThumbprint", nullptr},
      {"/bundle/windows/timestampUrl", nullptr},
      {"/bundle/windows/minimumWebview2Version", nullptr},
      {"/bundle/windows/wix", nullptr},
      {"/bundle/windows/nsis", nullptr},
      {"/bundle/windows/signCommand", nullptr},
      {"/bundle/windows/tsp", false},
      {"/bundle/windows/allowDowngrades", true},
      {"/bundle/windows/webviewInstallMode", {{"type", "downloadBootstrapper"}, {"silent", true}}},
      {"/bundle/linux/appimage", {{"bundleMediaFramework", false}, {"files", json::object()}}},
      {"/bundle/linux/deb", {{"files", json::object()}}},
      {"/bundle/linux/rpm", {{"release", "1"}, {"epoch", 0}, {"files", json::object()}}},
      {"/bundle/macOS/files", json::object()},
      {"/bundle/macOS/minimumSystemVersion", "10.13"},
      {"/bundle/macOS/hardenedRuntime", true},
      {"/bundle/macOS/dmg/windowSize", {{"width", 660}, {"height", 400}}},
      {"/bundle/macOS/dmg/appPosition", {{"x", 180}, {"y", 170}}},
      {"/bundle/macOS/dmg/applicationFolderPosition", {{"x", 480}, {"y", 170}}},
      {"/bundle/iOS/minimumSystemVersion", "14.0"},
      {"/bundle/android/minSdkVersion", 24},
      {"/bundle/android/autoIncrementVersionCode", false},
      {"/plugins/deep-link/desktop/schemes", {"vostrel"}},
      {"/plugins/updater/pubkey", ""},
      {"/plugins/updater/endpoints",
       json::array({origin + "/desktop/{{target}}/{{arch}}/{{current_version}}"})},
      {"/plugins/updater/windows/installMode", "passive"},
  };
  // The form is built once and checked against every case; SCOPED_TRACE names the pointer of any
  // case that fails.
  const json form = built_in_json();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    EXPECT_EQ(form.at(json::json_pointer(c.pointer)), c.value);
  }
}

TEST(ConfigurationJson, UpdaterPointersReadAsTheUpdateGateReadsThem) {
  const json form = built_in_json();
  // The _json_pointer literal parses the path at the call, and at() throws if any step is absent.
  const json& pubkey = form.at("/plugins/updater/pubkey"_json_pointer);
  ASSERT_TRUE(pubkey.is_string());
  EXPECT_EQ(pubkey.get<std::string>(), "");
  const json& endpoints = form.at("/plugins/updater/endpoints"_json_pointer);
  ASSERT_TRUE(endpoints.is_array());
  // Exactly one endpoint, and it must be a string, since the reader takes the array's elements as
  // URL texts.
  ASSERT_EQ(endpoints.size(), 1u);
  EXPECT_TRUE(endpoints[0].is_string());
}

TEST(ConfigurationJson, DeepLinkComesBeforeUpdaterInEveryForm) {
  // Each pass builds two fresh contexts, which checks that the plug-in order and the whole
  // serialised text are the same from one build to the next.
  for (int run = 0; run < 3; ++run) {
    const json form = built_in_json();
    EXPECT_EQ(keys_of(form.at("plugins")), (std::vector<std::string>{"deep-link", "updater"}));
    EXPECT_EQ(form.dump(), built_in_json().dump());
  }
}

TEST(ConfigurationJson, LeavesAbsentOptionsOutButWritesTheWindowsBundleNulls) {
  const json form = built_in_json();
  // Options with no value are left out entirely rather than written as null.
  for (const char* key : {"$schema", "mainBinaryName"}) EXPECT_FALSE(form.contains(key)) << key;
  EXPECT_FALSE(form["app"].contains("trayIcon"));
  for (const char* key : {"csp", "devCsp", "headers"}) {
    EXPECT_FALSE(form["app"]["security"].contains(key)) << key;
  }
  for (const char* key :
       {"runner", "beforeDevCommand", "beforeBuildCommand", "beforeBundleCommand", "features"}) {
    EXPECT_FALSE(form["build"].contains(key)) << key;
  }
  EXPECT_FALSE(form["bundle"].contains("resources"));
  const json& windows = form["bundle"]["windows"];
  // contains() tells a member written as null apart from one left out; the Windows bundle fields
  // are kept even when null.
  ASSERT_TRUE(windows.contains("digestAlgorithm"));
  EXPECT_TRUE(windows["digestAlgorithm"].is_null());
}

TEST(ConfigurationJson, WholeDoublesStayFloatingPointAndCountsStayIntegers) {
  const json form = built_in_json();
  // The first window's width is a whole number stored as a double, and nlohmann writes such
  // doubles with ".0".
  const json& width = form.at("/app/windows/0/width"_json_pointer);
  EXPECT_TRUE(width.is_number_float());
  EXPECT_EQ(width.dump(), "1320.0");
  const json& dmg_width = form.at("/bundle/macOS/dmg/windowSize/width"_json_pointer);
  // The dmg window size is a count, so it must stay an unsigned integer with no fractional digit.
  EXPECT_TRUE(dmg_width.is_number_unsigned());
  EXPECT_EQ(dmg_width.dump(), "660");
}

TEST(ConfigurationJson, DevUrlIsTheParsedHomePageWithItsTextUnchanged) {
  ApplicationContext context = testing::built_in_context();
  ASSERT_TRUE(context.configuration.build.dev_url.has_value());
  // The parsed URL gives back the home page text unchanged, and its path is the part after the
  // origin.
  EXPECT_EQ(context.configuration.build.dev_url->href(), home_page());
  EXPECT_EQ(context.configuration.build.dev_url->path(), "/fr/rooms");
}

TEST(ConfigurationJson, IdentifierIsTheReversedServiceDomainWithDesktop) {
  const std::string origin(kServiceOrigin);
  // Takes everything after "://" as the domain; an origin with a port or a path would carry those
  // along into the labels.
  const std::string domain = origin.substr(origin.find("://") + 3);
  std::string reversed;
  std::string_view rest = domain;
  // Peels labels off the end one by one: for a domain "a.b.c" the loop appends "c.", then "b.",
  // then "a.", so the expected identifier is "c.b.a.desktop".
  while (!rest.empty()) {
    const std::size_t dot = rest.rfind('.');
    // When no dot is left, the remaining text is the last label.
    const std::string_view label = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
    reversed += std::string(label) + ".";
    // An empty view ends the loop after the final label.
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(0, dot);
  }
  EXPECT_EQ(built_in_json()["identifier"], reversed + "desktop");
}

TEST(ConfigurationJson, APathThatIsNotUtf8FailsTheWholeForm) {
  struct Case {
    const char* name;
    // A pointer to a function suits the cases because their lambdas capture nothing and so convert
    // to it.
    void (*damage)(AppConfiguration&);
  };
  const Case cases[] = {
      {"frontendDist", [](AppConfiguration& c) { c.build.frontend_dist = Path("../d\xFFist"); }},
      {"watch folder",
       [](AppConfiguration& c) { c.build.additional_watch_folders.push_back(Path("\xC0\xAF")); }},
      {"file map key",
       [](AppConfiguration& c) { c.bundle.linux_.deb.files[Path("\xFF")] = Path("/usr/x"); }},
      {"file map value",
       [](AppConfiguration& c) { c.bundle.macos.files[Path("a")] = Path("\xED\xA0\x80"); }},
      {"window data directory",
       [](AppConfiguration& c) { c.app.windows[0].data_directory = Path("/tmp/\xFE"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh built-in context, so only one damaged path is present at a
    // time.
    ApplicationContext context = testing::built_in_context();
    c.damage(context.configuration);
    Result<json> form = configuration_json(context.configuration);
    ASSERT_FALSE(form.ok());
    // Whichever field holds the bad path, map key or map value alike, the whole form fails with
    // the same single message.
    EXPECT_EQ(form.error(), "path contains invalid UTF-8 characters");
  }
  // The same path as UTF-8 text is written as it is.
  ApplicationContext context = testing::built_in_context();
  // A path whose bytes are valid UTF-8 passes through byte for byte, without escaping or
  // normalising.
  context.configuration.build.frontend_dist = Path("../d\xC3\xA9p\xC3\xB4t");
  Result<json> form = configuration_json(context.configuration);
  ASSERT_TRUE(form.ok());
  EXPECT_EQ(form.value()["build"]["frontendDist"], "../d\xC3\xA9p\xC3\xB4t");
}

TEST(ConfigurationJson, OtherShapesOfVariantFieldsAreWrittenByTheirKind) {
  ApplicationContext context = testing::built_in_context();
  AppConfiguration& c = context.configuration;
  // frontend_dist also takes a list of paths, written as a JSON array of strings.
  c.build.frontend_dist = std::vector<Path>{"a.html", "b.js"};
  // This marker kind is written as the string "v1Compatible" rather than as a boolean.
  c.bundle.create_updater_artifacts = V1Compatible{};
  c.bundle.targets = BundleTargets(std::vector<Choice<BundleTargetNames>>{"deb", "rpm"});
  // With silent unset, the member is left out, so the expected object holds only type and path.
  c.bundle.windows.webview_install_mode =
      WebviewInstallMode{.type = "fixedRuntime", .silent = std::nullopt, .path = "rt"};
  // Once set, the digest algorithm is written as a string where the default wrote null.
  c.bundle.windows.digest_algorithm = "sha256";
  c.app.security.dangerous_disable_asset_csp_modification = std::vector<std::string>{"style-src"};
  // The isolation pattern writes its options object with the directory under the key "dir".
  c.app.security.pattern = SecurityPattern{.use = "isolation", .options = IsolationOptions{"iso"}};
  Result<json> form = configuration_json(c);
  ASSERT_TRUE(form.ok());
  EXPECT_EQ(form.value()["build"]["frontendDist"], json::array({"a.html", "b.js"}));
  EXPECT_EQ(form.value()["bundle"]["createUpdaterArtifacts"], "v1Compatible");
  EXPECT_EQ(form.value()["bundle"]["targets"], json::array({"deb", "rpm"}));
  EXPECT_EQ(form.value()["bundle"]["windows"]["webviewInstallMode"],
            json({{"type", "fixedRuntime"}, {"path", "rt"}}));
  EXPECT_EQ(form.value()["bundle"]["windows"]["digestAlgorithm"], "sha256");
  EXPECT_EQ(form.value()["app"]["security"]["dangerousDisableAssetCspModification"],
            json::array({"style-src"}));
  EXPECT_EQ(form.value()["app"]["security"]["pattern"],
            json({{"use", "isolation"}, {"options", {{"dir", "iso"}}}}));
}

}  // namespace
}  // namespace vostrel::context
