// Plug-in and command scopes, and the opener's open_url decision.
#include <gtest/gtest.h>

#include "acl_test_support.h"
#include "context/opener_scope.h"
