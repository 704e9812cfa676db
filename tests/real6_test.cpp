#include <gtest/gtest.h>
TEST(Real6, Placeholder) {}
