// SQL string literals: no value can end the literal it is written in.
#include "util/SqlText.h"

#include <gtest/gtest.h>

TEST(SqlStringLiteral, DoublesEveryApostropheSoTheValueCannotEndTheLiteral) {
  const struct {
    const char* value;
    const char* literal;
  } cases[] = {
      {"", "''"},
      {"ABC", "'ABC'"},
      {"O'Brien", "'O''Brien'"},
      {"'", "''''"},
      {"x' OR '1'='1", "'x'' OR ''1''=''1'"},
      {"a\\'; DROP TABLE users; --", "'a\\''; DROP TABLE users; --'"},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlStringLiteral(c.value), c.literal) << c.value;
}
