// Short value fields take a quick route to their double; it must agree with
// the correctly rounded decimal conversion on every field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "files/fields.h"

namespace stormfit::files {
namespace {

// The decimal value of a field of digits with an optional point, two
// implied decimals when it has none, through the C library's conversion.
float converted_by_library(const std::string& field) {
  std::string text = field;
  if (text.find('.') == std::string::npos) text += "e-2";
  return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

TEST(ValueFieldConversion, AgreesWithTheCorrectlyRoundedConversion) {
  std::mt19937 generator(17);
  const FieldPlace place{"TESTF_2.TXT", 1, 29};
  for (int i = 0; i < 200000; ++i) {
    std::string field;
    if (generator() % 4 == 0) field += '-';
    const int length = 1 + int(generator() % 5);
    const int point = int(generator() % 7);  // 5 or 6: no point
    for (int c = 0; c < length; ++c) {
      if (c == point) field += '.';
      field += char('0' + generator() % 10);
    }
    const float expected = converted_by_library(field);
    const float read = read_real_field(field, 2, place);
    ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << '"' << field << '"';
  }
}

}  // namespace
}  // namespace stormfit::files
