/*
 * Checks UrlEncode byte by byte and the query string that CSignaturedParamter builds, using
 * table-driven gtest cases. Each EncodeCase maps raw bytes to their expected encoding. Each
 * QueryCase feeds its name/value pairs to AddParameter in order and then compares GetQueryString
 * against the expected text.
 */
#include "services/HttpParameters.h"

#include <gtest/gtest.h>

#include <ostream>

#include <utility>
#include <vector>

#include "TestLabel.h"

namespace {

struct EncodeCase {
  std::string input;
  std::string expected;
};

// Routes the case's printed form through test_support::TestLabel of the expected text, so gtest's
// output shows that label rather than a dump of the raw struct.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << test_support::TestLabel(c.expected); }

class UrlEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

// Calls GetParam twice: once for the input bytes and once for the expected encoding of the same
// case.
TEST_P(UrlEncodeTest, EncodesByteByByte) { EXPECT_EQ(UrlEncode(GetParam().input), GetParam().expected); }

// The letters, digits and "-_.~" pass through unchanged and a space becomes '+'. Each other byte
// shown, including '*', '/', '+', '%', NUL, 0x7F and high bytes, becomes '%' plus two uppercase
// hex digits; for example '&' becomes %26.
INSTANTIATE_TEST_SUITE_P(
    Bytes, UrlEncodeTest,
    ::testing::Values(EncodeCase{"", ""},
                      EncodeCase{"AZaz09-_.~", "AZaz09-_.~"},
                      EncodeCase{"x y", "x+y"},
                      EncodeCase{"a&b=c", "a%26b%3Dc"},
                      EncodeCase{"*", "%2A"},
                      EncodeCase{"/", "%2F"},
                      EncodeCase{"+", "%2B"},
                      EncodeCase{"%", "%25"},
                      EncodeCase{"\xE4", "%E4"},
                      EncodeCase{"\xE4\xB8\xAD", "%E4%B8%AD"},  // one character of three UTF-8 bytes
                      EncodeCase{std::string("a\0b", 3), "a%00b"},
                      EncodeCase{"\x7F\xFF", "%7F%FF"}));

using Pairs = std::vector<std::pair<const char*, const char*>>;

struct QueryCase {
  Pairs pairs;
  std::string expected;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << test_support::TestLabel(c.expected); }

class QueryStringTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryStringTest, JoinsPairsInInsertionOrder) {
  // A fresh object for each case, so pairs never carry over between cases.
  ks_utility::CSignaturedParamter params;
  for (const auto& [name, value] : GetParam().pairs) params.AddParameter(name, value);
  EXPECT_EQ(params.GetQueryString(), GetParam().expected);
}

// Pairs with an empty or null value are left out entirely, along with their '&'. Insertion order
// and duplicate names are kept, values are encoded while names are not, and no surviving pairs
// give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Lists, QueryStringTest,
    ::testing::Values(QueryCase{{}, ""},
                      QueryCase{{{"a", ""}, {"b", ""}}, ""},
                      QueryCase{{{"cur_ver", "20"}, {"platform", "windows"}}, "cur_ver=20&platform=windows"},
                      QueryCase{{{"a", ""}, {"b", "x y"}}, "b=x+y"},
                      QueryCase{{{"b", "1"}, {"a", "2"}}, "b=1&a=2"},
                      QueryCase{{{"a", "1"}, {"a", "2"}}, "a=1&a=2"},
                      QueryCase{{{"my name", "v"}}, "my name=v"},  // names are not encoded
                      QueryCase{{{"q", "a&b=c"}, {"t", "~*"}}, "q=a%26b%3Dc&t=~%2A"},
                      QueryCase{{{"a", nullptr}, {"b", "1"}}, "b=1"}));

// A copy keeps the pairs; adding to the copy leaves the original alone.
TEST(SignaturedParamter, IsAPlainValue) {
  ks_utility::CSignaturedParamter params;
  params.AddParameter("a", "1");
  ks_utility::CSignaturedParamter copy = params;
  copy.AddParameter("b", "2");
  EXPECT_EQ(params.GetQueryString(), "a=1");
  EXPECT_EQ(copy.GetQueryString(), "a=1&b=2");
}

}  // namespace
