/*
 * Pins down how CEF's JSON parser and default writer behave on the edges: which number texts
 * become ints or doubles, what strict RFC parsing rejects, how deep nesting may go, how NUL bytes
 * and Unicode are read, and the exact text the writer emits. Parsing checks feed literal text to
 * CefParseJSON and look at the value or at nullptr. Writing checks build values through Wrap,
 * Double and Text and compare Write's output byte for byte. Round-trip checks join the two by
 * writing a parsed value and parsing the result again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "include/cef_parser.h"

namespace {

// Write yields "" when the writer fails, as BinaryOrNonFiniteNumbersFailWithEmptyText expects for
// binary values, NaN and null.
std::string Write(CefRefPtr<CefValue> value) { return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString(); }

struct NumberCase {
  const char* text;
  CefValueType type;
  double value;
};

// A number without fraction or exponent that fits 32 bits is an int; every
// other number is a double.
TEST(CefJsonTest, NumbersSplitIntoIntsAndDoubles) {
  // 2147483647 and -2147483648 are the 32-bit limits and stay ints; one step past either becomes a
  // double. "-0" is read as int 0.
  const NumberCase cases[] = {
      {"0", VTYPE_INT, 0},
      {"-0", VTYPE_INT, 0},
      {"2147483647", VTYPE_INT, 2147483647.0},
      {"-2147483648", VTYPE_INT, -2147483648.0},
      {"2147483648", VTYPE_DOUBLE, 2147483648.0},
      {"-2147483649", VTYPE_DOUBLE, -2147483649.0},
      {"4294967296", VTYPE_DOUBLE, 4294967296.0},
      {"18446744073709551616", VTYPE_DOUBLE, 18446744073709551616.0},
      {"1.0", VTYPE_DOUBLE, 1.0},
      {"1e2", VTYPE_DOUBLE, 100.0},
      {"-0.5", VTYPE_DOUBLE, -0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto value = CefParseJSON(c.text, JSON_PARSER_RFC);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(c.type, value->GetType());
    // GetDouble is compared for int cases too, so int values are expected to read back as doubles
    // of the same number.
    EXPECT_EQ(c.value, value->GetDouble());
  }
}

struct ParseCase {
  const char* text;
  bool valid;
};

TEST(CefJsonTest, RfcParsingIsStrict) {
  const ParseCase cases[] = {
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"[1,,2]", false},
      {"{'a':1}", false},
      {"[1] // note", false},
      {"/* note */ [1]", false},
      {"[1] [2]", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"-", false},
      {"+1", false},
      {"NaN", false},
      {"1e400", false},
      {"{\"a\" 1}", false},
      {"\"\\ud800\"", false},
      {"\"\\udc00\"", false},
      {"\"\\ud83d\\u0041\"", false},
      {"\"\\ud83d\\ud83d\"", false},
      {"\"\\ud83dx\"", false},
      {"{\"\\udc00\":1}", false},
      {"{\"\":0,}", false},
      {"{\"\":0}", true},
      {"\"a\tb\"", false},
      {"\"a\nb\"", false},
      {"\"a\x01b\"", false},
      {"\"a\x7f" "b\"", true},
      {"\"\\u0000\"", true},
      {"\"\\x\"", false},
      {"\"\\u12\"", false},
      {"\"open", false},
      {"[1", false},
      {"{\"a\":1", false},
      {"tru", false},
      {"nulll", false},
      {"[,]", false},
      {"1e-400", true},
      {"-", false},
      {"-01", false},
      {"1e", false},
      {"1e+", false},
      {"\t\r\n 7 \n", true},
      {"\f7", false},
      {"\xC2\xA0" "7", false},
      {"", false},
      {" [1] ", true},
      {"\"text\"", true},
      {"null", true},
      {"\xEF\xBB\xBF[1]", true},
      {"{\"a\":1,\"a\":2}", true},
      {"[\"01\", \"1.\"]", true},
  };
  // The literals "\"a\x7f" "b\"" and "\xC2\xA0" "7" are split because a C++ hex escape keeps
  // taking hex digits, so \x7fb or \xA07 would become one escape.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.valid, CefParseJSON(c.text, JSON_PARSER_RFC) != nullptr);
  }
}

TEST(CefJsonTest, TrailingCommasNeedTheirOption) {
  auto list = CefParseJSON("[1,2,]", JSON_PARSER_ALLOW_TRAILING_COMMAS);
  ASSERT_NE(nullptr, list);
  // Two elements, not three: the trailing comma adds no null entry.
  EXPECT_EQ(2u, list->GetList()->GetSize());
}

TEST(CefJsonTest, NestingStopsAtTwoHundredLevels) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NE(nullptr, CefParseJSON(nested(200), JSON_PARSER_RFC));
  EXPECT_EQ(nullptr, CefParseJSON(nested(201), JSON_PARSER_RFC));
  // A very deep input also just fails with nullptr.
  EXPECT_EQ(nullptr, CefParseJSON(nested(100000), JSON_PARSER_RFC));
}

TEST(CefJsonTest, DuplicateKeysKeepTheLastValue) {
  EXPECT_EQ(2, CefParseJSON("{\"a\":1,\"a\":2}", JSON_PARSER_RFC)->GetDictionary()->GetInt("a"));
}

TEST(CefJsonTest, ParsedStringsAreUnicode) {
  auto value = CefParseJSON("[\"\\u4e2d\\ud83d\\ude00\\n\", \"\xE6\x96\x87\"]", JSON_PARSER_RFC);
  ASSERT_NE(nullptr, value);
  EXPECT_EQ(L"\u4e2d\U0001F600\n", value->GetList()->GetString(0).ToWString());
  // The escaped surrogate pair forms one character that takes two UTF-16 units, so one CJK
  // character, the pair and the newline make 4 units.
  EXPECT_EQ(4u, value->GetList()->GetString(0).length()) << "UTF-16 units";
  EXPECT_EQ(L"\u6587", value->GetList()->GetString(1).ToWString());
}

// The whole text is read: a NUL byte is a character like any other, so data
// after it still has to be valid.
TEST(CefJsonTest, TextAfterANulByteIsRead) {
  // Each length is given explicitly because the const char* constructor of std::string would stop
  // at the first NUL and drop the rest.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {std::string("123\0", 4), false},
      {std::string("[1]\0]]]", 7), false},
      {std::string("[1]\0", 4), false},
      {std::string("\"a\0b\"", 5), false},
      {std::string("\"a\\u0000b\"", 10), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.valid, CefParseJSON(CefString(c.text), JSON_PARSER_RFC) != nullptr);
  }
}

TEST(CefJsonTest, ArraysAndObjectsShareOneNestingLimit) {
  // objects(2) gives {"a":{"a":1}}.
  const auto objects = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    return text + std::string(depth, '}');
  };
  // Even levels open an object, odd levels an array; close is built by inserting at the front so
  // the closers come in reverse. mixed(2) gives {"k":[0]}.
  const auto mixed = [](int depth) {
    std::string text, close;
    for (int i = 0; i < depth; ++i) {
      text += i % 2 ? "[" : "{\"k\":";
      close.insert(0, i % 2 ? "]" : "}");
    }
    return text + "0" + close;
  };
  EXPECT_NE(nullptr, CefParseJSON(objects(200), JSON_PARSER_RFC));
  EXPECT_EQ(nullptr, CefParseJSON(objects(201), JSON_PARSER_RFC));
  EXPECT_NE(nullptr, CefParseJSON(mixed(200), JSON_PARSER_RFC));
  EXPECT_EQ(nullptr, CefParseJSON(mixed(201), JSON_PARSER_RFC));
  // The limit counts arrays and objects together: 200 levels of either pass and 201 fail.
  EXPECT_EQ(nullptr, CefParseJSON(objects(100000), JSON_PARSER_RFC));
}

// Whatever the parser accepts, written and parsed again, is the same value.
TEST(CefJsonTest, AcceptedTextsRoundTrip) {
  // These texts cover keys that differ only in Unicode normalization, -0, an underflowing 1e-400,
  // U+2028, control escapes and numbers past the int range.
  const char* texts[] = {
      "{\"\\u00e9\":1,\"e\\u0301\":2,\"\\ud83d\\ude00\":[1.5,-0,1e-400,\"<\\u2028>\"]}",
      "[\"\\u0000\\u001f\\\\\\\"/\",{\"\":null},true,false,2147483648,-2147483649]",
      "\"\\ud800\\udc00\\udbff\\udfff\"",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto value = CefParseJSON(text, JSON_PARSER_RFC);
    ASSERT_NE(nullptr, value);
    auto again = CefParseJSON(Write(value), JSON_PARSER_RFC);
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(again->IsEqual(value));
  }
}

// make is a plain function pointer, which the capture-less lambdas in the cases convert to.
struct WriteCase {
  const char* name;
  CefRefPtr<CefValue> (*make)();
  const char* json;
};

// The Wrap overloads and the Double and Text helpers put a single container or scalar into a new
// CefValue, the only type Write accepts.
CefRefPtr<CefValue> Wrap(CefRefPtr<CefDictionaryValue> dict) {
  auto value = CefValue::Create();
  value->SetDictionary(dict);
  return value;
}
CefRefPtr<CefValue> Wrap(CefRefPtr<CefListValue> list) {
  auto value = CefValue::Create();
  value->SetList(list);
  return value;
}
CefRefPtr<CefValue> Double(double d) {
  auto value = CefValue::Create();
  value->SetDouble(d);
  return value;
}
CefRefPtr<CefValue> Text(const std::string& s) {
  auto value = CefValue::Create();
  value->SetString(s);
  return value;
}

TEST(CefJsonTest, DefaultWriterOutput) {
  const WriteCase cases[] = {
      {"sorted compact keys",
       [] {
         auto dict = CefDictionaryValue::Create();
         dict->SetInt("b", 1);
         dict->SetString("a", "x");
         auto inner = CefListValue::Create();
         // List entries are set by index, so 0 and 1 fill the list in order.
         inner->SetBool(0, true);
         inner->SetNull(1);
         dict->SetList("c", inner);
         return Wrap(dict);
       },
       "{\"a\":\"x\",\"b\":1,\"c\":[true,null]}"},
      {"empty containers",
       [] {
         auto list = CefListValue::Create();
         list->SetDictionary(0, CefDictionaryValue::Create());
         list->SetList(1, CefListValue::Create());
         return Wrap(list);
       },
       "[{},[]]"},
      {"whole double keeps .0", [] { return Double(1.0); }, "1.0"},
      {"negative whole double", [] { return Double(-3.0); }, "-3.0"},
      {"fraction", [] { return Double(0.1); }, "0.1"},
      {"large whole double", [] { return Double(1e20); }, "100000000000000000000.0"},
      {"exponent", [] { return Double(1e21); }, "1e+21"},
      {"small exponent", [] { return Double(1.5e-7); }, "1.5e-7"},
      {"small fraction", [] { return Double(0.000001); }, "0.000001"},
      {"less-than sign", [] { return Text("<script>"); }, "\"\\u003Cscript>\""},
      {"escapes", [] { return Text("a\"b\\c\n\t\x01"); }, "\"a\\\"b\\\\c\\n\\t\\u0001\""},
      {"line separator", [] { return Text("a\xE2\x80\xA8" "b"); }, "\"a\\u2028b\""},
      {"non-ASCII stays UTF-8", [] { return Text("\xE4\xB8\xAD"); }, "\"\xE4\xB8\xAD\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.json, Write(c.make()));
  }
}

TEST(CefJsonTest, BinaryOrNonFiniteNumbersFailWithEmptyText) {
  const unsigned char byte = 1;
  auto list = CefListValue::Create();
  list->SetInt(0, 1);
  auto dict = CefDictionaryValue::Create();
  dict->SetBinary("b", CefBinaryValue::Create(&byte, 1));
  list->SetDictionary(1, dict);
  // Binary data fails the whole write even when nested inside a list and a dictionary.
  EXPECT_EQ("", Write(Wrap(list)));

  auto top = CefValue::Create();
  top->SetBinary(CefBinaryValue::Create(&byte, 1));
  EXPECT_EQ("", Write(top));
  EXPECT_EQ("", Write(Double(std::nan(""))));
  EXPECT_EQ("", Write(nullptr));
}

TEST(CefJsonTest, WrittenTextParsesBackToAnEqualValue) {
  const char* text = "{\"a\":[1,2.5,\"\\u003C\",{\"b\":null}],\"c\":false,\"d\":-7.0}";
  auto value = CefParseJSON(text, JSON_PARSER_RFC);
  ASSERT_NE(nullptr, value);
  EXPECT_EQ(text, Write(value));
  EXPECT_TRUE(CefParseJSON(Write(value), JSON_PARSER_RFC)->IsEqual(value));
}

}  // namespace
