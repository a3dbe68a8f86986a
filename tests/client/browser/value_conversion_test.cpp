/*
 * Checks the helpers that parse JSON text into CEF lists and dictionaries, write them back as
 * JSON, test a key's value type, and copy lists and dictionaries into V8 script values. The JSON
 * cases are tables run under SCOPED_TRACE, so a failure names its input. The V8 cases use a
 * fixture that starts a render process, creates a browser context and enters it before each test,
 * then exits it afterwards. A test that leaves the context must therefore enter it again before it
 * returns.
 */
#include "browser/value_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "cef/testing/cef_driver.h"

namespace {

// One input text, and whether it should parse with a list root and with a dictionary root.
struct ParseCase {
  const char* json;
  bool list;
  bool dictionary;
};

// None unless the text is strict JSON whose root is of the asked kind.
TEST(ValueConversionTest, JsonRootMustBeOfTheAskedKind) {
  const ParseCase cases[] = {
      {"[1,2]", true, false},
      {"[]", true, false},
      {"{\"a\":1}", false, true},
      {"{}", false, true},
      {"[1,2,]", false, false},
      {"{\"a\":1,}", false, false},
      {"[{\"a\":[1,]}]", false, false},
      {"\"text\"", false, false},
      {"1", false, false},
      {"null", false, false},
      {"", false, false},
      {"not json", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Each text goes through both parsers, so a list root must also be refused as a dictionary,
    // and the reverse.
    EXPECT_EQ(c.list, JsonToList(c.json) != nullptr);
    EXPECT_EQ(c.dictionary, JsonToDictionary(c.json) != nullptr);
  }
  // An empty object still parses to a non-null dictionary, just one with no entries.
  EXPECT_EQ(0u, JsonToDictionary("{}")->GetSize());
}

struct KeyCase {
  const char* key;
  CefValueType type;
  bool expected;
};

TEST(ValueConversionTest, HasKeyOfTypeWantsExactlyThatType) {
  // 3000000000 is beyond the 32-bit int range, so it is kept as a double; 1.0 is a double too,
  // though its value is whole.
  auto dict = JsonToDictionary(
      "{\"b\":true,\"i\":1,\"d\":1.0,\"big\":3000000000,\"s\":\"x\",\"o\":{},\"l\":[],\"n\":null}");
  ASSERT_NE(nullptr, dict);
  // A missing key gives false for every type, VTYPE_INVALID included.
  const KeyCase cases[] = {
      {"i", VTYPE_INT, true},          {"d", VTYPE_INT, false},      {"d", VTYPE_DOUBLE, true},
      {"big", VTYPE_INT, false},       {"big", VTYPE_DOUBLE, true},  {"b", VTYPE_BOOL, true},
      {"s", VTYPE_STRING, true},       {"s", VTYPE_INT, false},      {"o", VTYPE_DICTIONARY, true},
      {"l", VTYPE_LIST, true},         {"l", VTYPE_DICTIONARY, false}, {"n", VTYPE_NULL, true},
      {"missing", VTYPE_INT, false},   {"missing", VTYPE_INVALID, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.type));
    EXPECT_EQ(c.expected, HasKeyOfType(dict, c.key, c.type));
  }
  // The eight keys are still eight after the lookups, so asking about "missing" added nothing.
  EXPECT_EQ(8u, dict->GetSize());
}

TEST(ValueConversionTest, WritingGivesCompactSortedJsonAndLeavesTheValueUsable) {
  auto dict = CefDictionaryValue::Create();
  dict->SetString("type", "WxGotMsg");
  dict->SetInt("count", 2);
  auto values = CefListValue::Create();
  values->SetDouble(0, 1.0);
  values->SetString(1, "<b>");
  dict->SetList("values", values);
  EXPECT_EQ("{\"count\":2,\"type\":\"WxGotMsg\",\"values\":[1.0,\"\\u003Cb>\"]}", DictionaryToJson(dict).ToString());

  auto list = JsonToList("[{\"b\":1,\"a\":[]},null]");
  EXPECT_EQ("[{\"a\":[],\"b\":1},null]", ListToJson(list).ToString());
  // The written list is still the caller's.
  EXPECT_TRUE(list->IsValid());
  // Index 2 is one past the end, so the list grows to three elements.
  list->SetInt(2, 3);
  EXPECT_EQ("[{\"a\":[],\"b\":1},null,3]", ListToJson(list).ToString());
}

TEST(ValueConversionTest, BinaryDataMakesWritingFail) {
  const unsigned char bytes[] = {1, 2};
  auto list = CefListValue::Create();
  list->SetBinary(0, CefBinaryValue::Create(bytes, sizeof bytes));
  // A binary element has no JSON form, so writing yields an empty string.
  EXPECT_EQ(CefString(), ListToJson(list));
  auto dict = CefDictionaryValue::Create();
  dict->SetList("l", list);
  // The binary nested in a list inside the dictionary makes the whole dictionary fail too.
  EXPECT_EQ(CefString(), DictionaryToJson(dict));
}

// Script conversion runs inside an entered context of a render process.
class ValueToV8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The render process gets no application object; pumping lets the browser and context creation
    // finish before Enter is called.
    const int render = cef::testing::StartRenderProcess(nullptr);
    context_ = cef::testing::CreateContext(cef::testing::CreateBrowser(render, "https://example.com/"));
    cef::testing::PumpUntilIdle();
    ASSERT_TRUE(context_->Enter());
  }
  void TearDown() override { context_->Exit(); }

  // Declared before context_, so it is destroyed after the context reference is released.
  cef::testing::ScopedCef cef_;
  CefRefPtr<CefV8Context> context_;
};

TEST_F(ValueToV8Test, EachElementBecomesOneScriptValueOfItsType) {
  const unsigned char byte = 7;
  auto list = JsonToList("[null,true,7,2.5,\"text\",0,{\"k\":1},[1,2]]");
  ASSERT_NE(nullptr, list);
  // Index 5 held 0 from the JSON; it becomes a one-byte binary, which has no script form.
  list->SetBinary(5, CefBinaryValue::Create(&byte, 1));

  CefV8ValueList arguments{CefV8Value::CreateString("already there")};
  // Values are appended after the existing one, so eight elements give nine arguments and list
  // index i lands at i + 1.
  ListToV8Arguments(list, arguments);
  ASSERT_EQ(9u, arguments.size());
  EXPECT_TRUE(arguments[1]->IsNull());
  EXPECT_TRUE(arguments[2]->IsBool() && arguments[2]->GetBoolValue());
  EXPECT_TRUE(arguments[3]->IsInt());
  EXPECT_EQ(7, arguments[3]->GetIntValue());
  EXPECT_TRUE(arguments[4]->IsDouble());
  EXPECT_EQ(2.5, arguments[4]->GetDoubleValue());
  EXPECT_EQ(CefString("text"), arguments[5]->GetStringValue());
  EXPECT_TRUE(arguments[6]->IsNull());  // binary
  EXPECT_TRUE(arguments[7]->IsObject() && !arguments[7]->IsArray());
  EXPECT_EQ(1, arguments[7]->GetValue("k")->GetIntValue());
  EXPECT_TRUE(arguments[8]->IsArray());
  EXPECT_EQ(2, arguments[8]->GetArrayLength());

  auto array = CefV8Value::CreateArray(static_cast<int>(list->GetSize()));
  ListToV8Array(list, array);
  EXPECT_EQ(8, array->GetArrayLength());
  EXPECT_TRUE(array->GetValue(5)->IsNull());
  EXPECT_TRUE(array->GetValue(0)->IsNull());
}

TEST_F(ValueToV8Test, EmptyListGivesNoArguments) {
  CefV8ValueList arguments;
  ListToV8Arguments(CefListValue::Create(), arguments);
  EXPECT_TRUE(arguments.empty());
}

TEST_F(ValueToV8Test, ListsNestedThreeLevelsInADictionaryBecomeArraysOfArrays) {
  auto dict = JsonToDictionary("{\"data\":[[[1,\"x\"],[2.5]],[true]],\"name\":\"n\"}");
  ASSERT_NE(nullptr, dict);
  auto object = CefV8Value::CreateObject(nullptr, nullptr);
  DictionaryToV8Object(dict, object);

  std::vector<CefString> keys;
  object->GetKeys(keys);
  ASSERT_EQ(2u, keys.size());
  EXPECT_EQ(CefString("data"), keys[0]);
  EXPECT_EQ(CefString("name"), keys[1]);

  auto data = object->GetValue("data");
  ASSERT_TRUE(data->IsArray());
  ASSERT_EQ(2, data->GetArrayLength());
  auto level2 = data->GetValue(0);
  ASSERT_TRUE(level2->IsArray());
  ASSERT_EQ(2, level2->GetArrayLength());
  auto level3 = level2->GetValue(0);
  ASSERT_TRUE(level3->IsArray());
  ASSERT_EQ(2, level3->GetArrayLength());
  EXPECT_EQ(1, level3->GetValue(0)->GetIntValue());
  EXPECT_EQ(CefString("x"), level3->GetValue(1)->GetStringValue());
  // level2's second element is [2.5], so a one-element inner list also becomes an array.
  EXPECT_EQ(2.5, level2->GetValue(1)->GetValue(0)->GetDoubleValue());
  EXPECT_TRUE(data->GetValue(1)->GetValue(0)->GetBoolValue());
}

// Outside a context no object or array can be made: such elements become
// null, and every index still yields one value.
TEST_F(ValueToV8Test, ElementsThatCannotBeMadeBecomeNull) {
  context_->Exit();
  CefV8ValueList arguments;
  // Without a context the object and the array come out null, while the plain int 5 still
  // converts.
  ListToV8Arguments(JsonToList("[{},[1],5]"), arguments);
  ASSERT_EQ(3u, arguments.size());
  EXPECT_TRUE(arguments[0]->IsNull());
  EXPECT_TRUE(arguments[1]->IsNull());
  EXPECT_EQ(5, arguments[2]->GetIntValue());
  // Entering again keeps TearDown's Exit paired with an Enter.
  ASSERT_TRUE(context_->Enter());
}

}  // namespace
