/*
 * Checks that the test program links the English edition of the game's texts.
 */
#include <gtest/gtest.h>
#include "text/text.h"
TEST(Skeleton, LinksTheEnglishTexts) { EXPECT_EQ(TextEdition(), Edition::English); }
