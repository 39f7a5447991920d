// The application context holds the command authority with the built-in manifests and table.
#include <gtest/gtest.h>

#include "acl_test_support.h"
#include "context/application_context.h"

namespace vostrel::context {
namespace {

TEST(ContextAuthorityTest, BuiltContextHoldsManifestsAndTable) {
  auto context = build_application_context(AssetTable({}, {}, {}));
  ASSERT_TRUE(context.ok()) << context.error();
  const CommandAuthority& authority = context->authority;
  EXPECT_EQ(authority.manifests().size(), 16u);
  EXPECT_EQ(authority.table().allow_table.size(), testing::kCommandKeyCount);
  EXPECT_TRUE(authority.table().app_acl_present);
  EXPECT_TRUE(authority.table().plugin_scope_table.contains("opener"));

  // Two builds give the same values.
  auto again = build_application_context(AssetTable({}, {}, {}));
  ASSERT_TRUE(again.ok());
  auto keys = [](const CommandAuthority& a) {
    std::vector<std::string> result;
    for (const auto& [key, grants] : a.table().allow_table) {
      result.push_back(key + "/" + std::to_string(grants.size()));
    }
    return result;
  };
  EXPECT_EQ(keys(authority), keys(again->authority));
}

}  // namespace
}  // namespace vostrel::context
