/*
 * Tests the CEF value classes: dictionaries, lists, generic values and binary blobs. Typed getters
 * return defaults for missing or wrongly typed entries, and dictionary keys come out in code-point
 * order. Most cases are about ownership. A standalone container set into another is taken over and
 * its old handle goes dead. An already owned one is copied instead. A reference to a child writes
 * through until its entry is replaced or its parent is released. OneOfEach builds the dictionary
 * that the table-driven getter test reads.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "include/cef_values.h"

namespace {

// Shared by OneOfEach's binary entry and the binary test; sizeof kBytes is 4 because the elements
// are unsigned char.
const unsigned char kBytes[] = {1, 2, 3, 4};

// Returns a fresh dictionary with one entry of each value type, each keyed by its type's name. The
// nested dictionary and list are created standalone, so the new dictionary takes them over.
CefRefPtr<CefDictionaryValue> OneOfEach() {
  auto dict = CefDictionaryValue::Create();
  dict->SetBool("bool", true);
  dict->SetInt("int", 7);
  dict->SetDouble("double", 2.5);
  dict->SetString("string", "text");
  dict->SetNull("null");
  dict->SetBinary("binary", CefBinaryValue::Create(kBytes, sizeof kBytes));
  dict->SetDictionary("dict", CefDictionaryValue::Create());
  dict->SetList("list", CefListValue::Create());
  return dict;
}

// One row of expectations: the type GetType should report for key, and what each typed getter
// should return. The has_ flags stand for the container and binary getters, whose results are only
// checked against null.
struct TypedRead {
  const char* key;
  CefValueType type;
  bool as_bool;
  int as_int;
  double as_double;
  const char* as_string;
  bool has_binary, has_dict, has_list;
};

// Typed getters give 0, false, "" or null for a missing or wrongly typed
// entry; GetDouble widens an int, as the platform's values do.
TEST(CefValuesTest, TypedGettersGiveDefaultsForMissingOrOtherTypes) {
  // Each row holds a non-default value only in its own column. The exception is the int row, whose
  // as_double is 7.0 because GetDouble widens. The missing row's VTYPE_INVALID also drives the
  // HasKey and GetValue checks.
  const TypedRead cases[] = {
      {"bool", VTYPE_BOOL, true, 0, 0, "", false, false, false},
      {"int", VTYPE_INT, false, 7, 7.0, "", false, false, false},
      {"double", VTYPE_DOUBLE, false, 0, 2.5, "", false, false, false},
      {"string", VTYPE_STRING, false, 0, 0, "text", false, false, false},
      {"null", VTYPE_NULL, false, 0, 0, "", false, false, false},
      {"binary", VTYPE_BINARY, false, 0, 0, "", true, false, false},
      {"dict", VTYPE_DICTIONARY, false, 0, 0, "", false, true, false},
      {"list", VTYPE_LIST, false, 0, 0, "", false, false, true},
      {"missing", VTYPE_INVALID, false, 0, 0, "", false, false, false},
  };
  auto dict = OneOfEach();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.type, dict->GetType(c.key));
    // The null entry counts as present; only the key reported as VTYPE_INVALID is absent.
    EXPECT_EQ(c.type != VTYPE_INVALID, dict->HasKey(c.key));
    EXPECT_EQ(c.as_bool, dict->GetBool(c.key));
    EXPECT_EQ(c.as_int, dict->GetInt(c.key));
    EXPECT_EQ(c.as_double, dict->GetDouble(c.key));
    EXPECT_EQ(CefString(c.as_string), dict->GetString(c.key));
    EXPECT_EQ(c.has_binary, dict->GetBinary(c.key) != nullptr);
    EXPECT_EQ(c.has_dict, dict->GetDictionary(c.key) != nullptr);
    EXPECT_EQ(c.has_list, dict->GetList(c.key) != nullptr);
    // GetValue gives a non-null wrapper for every present entry, including the one holding null.
    EXPECT_EQ(c.type != VTYPE_INVALID, dict->GetValue(c.key) != nullptr);
  }
}

TEST(CefValuesTest, ListReadsPastTheEndGiveDefaults) {
  auto list = CefListValue::Create();
  list->SetInt(0, 5);
  EXPECT_EQ(VTYPE_INVALID, list->GetType(1));
  EXPECT_EQ(0, list->GetInt(1));
  EXPECT_EQ(nullptr, list->GetValue(1));
  EXPECT_EQ(nullptr, list->GetList(1));
  // Index 0 holds the int 5, so GetDouble widens it to 5.0, while GetString gives an empty string
  // rather than the number as text.
  EXPECT_EQ(5.0, list->GetDouble(0));
  EXPECT_EQ(CefString(), list->GetString(0));
}

TEST(CefValuesTest, DictionaryKeysComeOutSortedByCodePoint) {
  auto dict = CefDictionaryValue::Create();
  // Keys go in scrambled order, all with value 1, so only the sort can produce the expected order.
  for (const char* key : {"b", "\xC3\xA9", "a", "C", "aa", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}) dict->SetInt(key, 1);
  CefDictionaryValue::KeyList keys;
  ASSERT_TRUE(dict->GetKeys(keys));
  // Upper-case "C" comes before every lower-case key because the order is by code point, not
  // case-folded. "a" precedes "aa" because a prefix sorts first. The non-ASCII keys follow all the
  // ASCII ones.
  const std::vector<std::string> expected = {"C", "a", "aa", "b", "\xC3\xA9", "\xEF\xBC\xA1", "\xF0\x9F\x98\x80"};
  ASSERT_EQ(expected.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(expected[i], keys[i].ToString());
}

TEST(CefValuesTest, SettingPastTheEndPadsWithNullsAndSetSizeResizes) {
  auto list = CefListValue::Create();
  // Setting index 3 on an empty list grows it to 4 and fills indices 0 to 2 with nulls.
  list->SetString(3, "last");
  ASSERT_EQ(4u, list->GetSize());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(VTYPE_NULL, list->GetType(i));

  // Removing index 0 shifts later entries down, so "last" moves from index 3 to index 2.
  EXPECT_TRUE(list->Remove(0));
  EXPECT_EQ(3u, list->GetSize());
  EXPECT_EQ(CefString("last"), list->GetString(2));
  // The size is now 3, so index 3 is out of range and Remove fails.
  EXPECT_FALSE(list->Remove(3));

  // Shrinking drops the tail; growing again to 2 fills the new slot with null.
  list->SetSize(1);
  EXPECT_EQ(1u, list->GetSize());
  list->SetSize(2);
  EXPECT_EQ(VTYPE_NULL, list->GetType(1));
}

TEST(CefValuesTest, StandaloneContainerSetIntoAContainerIsTakenOver) {
  auto parent = CefDictionaryValue::Create();
  auto child = CefListValue::Create();
  child->SetInt(0, 1);
  EXPECT_FALSE(child->IsOwned());

  // After the take-over the old handle is dead: writes fail and its size reads 0, while the parent
  // holds the one entry.
  ASSERT_TRUE(parent->SetList("child", child));
  EXPECT_FALSE(child->IsValid());
  EXPECT_FALSE(child->SetInt(1, 2));
  EXPECT_EQ(0u, child->GetSize());
  EXPECT_EQ(1u, parent->GetList("child")->GetSize());
}

TEST(CefValuesTest, OwnedContainerSetElsewhereIsCopied) {
  auto first = CefDictionaryValue::Create();
  auto list = CefListValue::Create();
  list->SetInt(0, 1);
  first->SetList("l", list);
  // GetList returns a reference into first's storage, which reports IsOwned.
  auto owned = first->GetList("l");
  ASSERT_TRUE(owned->IsOwned());

  auto second = CefDictionaryValue::Create();
  // Setting an owned reference copies it, so the reference stays valid. Writing 99 into second's
  // copy leaves first's entry at 1.
  ASSERT_TRUE(second->SetList("l", owned));
  EXPECT_TRUE(owned->IsValid());
  second->GetList("l")->SetInt(0, 99);
  EXPECT_EQ(1, first->GetList("l")->GetInt(0));
  EXPECT_FALSE(second->GetList("l")->IsSame(first->GetList("l")));
}

TEST(CefValuesTest, ChildReferenceWritesThroughAndDiesWithItsEntry) {
  auto parent = CefDictionaryValue::Create();
  parent->SetDictionary("child", CefDictionaryValue::Create());
  auto child = parent->GetDictionary("child");
  child->SetString("k", "v");
  EXPECT_EQ(CefString("v"), parent->GetDictionary("child")->GetString("k"));
  EXPECT_TRUE(child->IsSame(parent->GetDictionary("child")));

  // Replacing the entry with an int invalidates the earlier reference, and writes through it fail.
  parent->SetInt("child", 0);
  EXPECT_FALSE(child->IsValid());
  EXPECT_FALSE(child->SetString("k", "w"));

  auto kept = CefDictionaryValue::Create();
  kept->SetList("l", CefListValue::Create());
  auto inner = kept->GetList("l");
  // Releasing the last reference to the parent also invalidates references to its children.
  kept = nullptr;
  EXPECT_FALSE(inner->IsValid());
}

TEST(CefValuesTest, GenericValueKeepsItsContainerUntilSetIntoAnother) {
  auto list = CefListValue::Create();
  auto value = CefValue::Create();
  EXPECT_EQ(VTYPE_NULL, value->GetType());
  ASSERT_TRUE(value->SetList(list));
  EXPECT_TRUE(list->IsValid());
  EXPECT_TRUE(value->GetList()->IsSame(list));

  auto dict = CefDictionaryValue::Create();
  // SetValue moves the list out of value's keeping into dict. The original list handle dies, and
  // value now refers to the stored list.
  ASSERT_TRUE(dict->SetValue("l", value));
  EXPECT_FALSE(list->IsValid());
  // The value now refers to the stored list.
  EXPECT_TRUE(value->IsOwned());
  value->GetList()->SetInt(0, 3);
  EXPECT_EQ(3, dict->GetList("l")->GetInt(0));

  // Simple values are copied into the container.
  auto number = CefValue::Create();
  number->SetInt(4);
  dict->SetValue("n", number);
  // Simple values are copied, so changing number to 5 leaves the stored 4.
  number->SetInt(5);
  EXPECT_EQ(4, dict->GetInt("n"));
}

TEST(CefValuesTest, ContainerCannotBeSetInsideItself) {
  auto dict = CefDictionaryValue::Create();
  // Self-insertion is refused, and the dictionary stays valid and empty.
  EXPECT_FALSE(dict->SetDictionary("self", dict));
  EXPECT_TRUE(dict->IsValid());
  EXPECT_EQ(0u, dict->GetSize());

  auto root = CefListValue::Create();
  root->SetList(0, CefListValue::Create());
  auto child = root->GetList(0);
  // An indirect cycle is refused too: the child cannot take in its own root.
  EXPECT_FALSE(child->SetList(0, root));
  EXPECT_TRUE(root->IsValid());
}

TEST(CefValuesTest, CopiesAreDeepWritableAndMayDropEmptyChildren) {
  auto dict = CefDictionaryValue::Create();
  dict->SetDictionary("empty", CefDictionaryValue::Create());
  auto holder = CefDictionaryValue::Create();
  holder->SetList("empty", CefListValue::Create());
  dict->SetDictionary("holder", holder);
  dict->SetInt("n", 1);

  // Copy(false) is deep, compares equal, and is a separate unowned container.
  auto copy = dict->Copy(false);
  EXPECT_TRUE(copy->IsEqual(dict));
  EXPECT_FALSE(copy->IsSame(dict));
  EXPECT_FALSE(copy->IsOwned());

  // Copy(true) drops "empty", and also drops "holder", whose only entry is an empty list and so
  // becomes empty. That leaves only "n".
  auto trimmed = dict->Copy(true);
  CefDictionaryValue::KeyList keys;
  trimmed->GetKeys(keys);
  ASSERT_EQ(1u, keys.size());
  EXPECT_EQ(CefString("n"), keys[0]);
}

TEST(CefValuesTest, EqualityKeepsIntAndDoubleApart) {
  auto a = CefValue::Create();
  auto b = CefValue::Create();
  a->SetInt(1);
  b->SetDouble(1.0);
  // The types differ, so int 1 and double 1.0 are unequal even though GetDouble would widen the
  // int.
  EXPECT_FALSE(a->IsEqual(b));
  b->SetInt(1);
  EXPECT_TRUE(a->IsEqual(b));
}

TEST(CefValuesTest, BinaryNeedsDataAndCopiesOutFromAnOffset) {
  // Create returns null for null data or for a zero size.
  EXPECT_EQ(nullptr, CefBinaryValue::Create(nullptr, 4));
  EXPECT_EQ(nullptr, CefBinaryValue::Create(kBytes, 0));

  auto binary = CefBinaryValue::Create(kBytes, sizeof kBytes);
  unsigned char out[8] = {};
  // Copying from offset 2 of a 4-byte blob yields 4 - 2 = 2 bytes, the later two of kBytes. An
  // offset equal to the size yields 0.
  EXPECT_EQ(2u, binary->GetData(out, sizeof out, 2));
  EXPECT_EQ(3, out[0]);
  EXPECT_EQ(4, out[1]);
  EXPECT_EQ(0u, binary->GetData(out, sizeof out, 4));
  EXPECT_TRUE(binary->Copy()->IsEqual(binary));
}

TEST(CefValuesTest, StringsKeepTheirUnicodeText) {
  auto list = CefListValue::Create();
  const std::wstring text = L"\u4e2d\u6587 \U0001F600";
  list->SetString(0, text);
  EXPECT_EQ(text, list->GetString(0).ToWString());
  // The character written with the \U escape lies above U+FFFF, so UTF-16 needs a surrogate pair
  // for it.
  EXPECT_EQ(5u, list->GetString(0).length()) << "UTF-16 units: the last character takes two";
  // ToString converts the stored text to UTF-8 bytes.
  EXPECT_EQ("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80", list->GetString(0).ToString());
}

}  // namespace
