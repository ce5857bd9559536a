#include <gtest/gtest.h>

#include "inventory/lsi_information.h"

TEST(InventoryStore, Placeholder) { EXPECT_EQ(nullptr, TLSIInformation::GetInstance()); }
