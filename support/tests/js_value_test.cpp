/*
 * Exercises the reference-counted JSON values and the growing string buffer through their C
 * functions. A test builds values, hands them to an array or object, reads them back and releases
 * the outermost container, which gives up the members with it. Append and put take over the
 * caller's reference, so a test that wants to look at a member after its container drops it takes
 * a second reference first. Object members are compared in trie order, worked out independently by
 * a comparison function and by hand-written lists.
 */
#include "support/js_value.h"
#include "support/strbuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Returns the names in the order the iteration visits them, which is what the order checks
// compare. The lambda captures nothing so that it converts to a plain function pointer, and the
// vector travels through the context pointer instead. Names are copied into strings, so the result
// stays valid after the object is released.
std::vector<std::string> memberNames(const js_value_s *object)
{
    std::vector<std::string> names;
    js_value_iterate_members(
        object,
        [](const char *name, js_value_s *, void *context) {
            static_cast<std::vector<std::string> *>(context)->emplace_back(name);
        },
        &names);
    return names;
}

// Bytes are compared as unsigned because plain char may be signed, which would put 0x80 before
// 'a'. If one name begins the other, the longer goes first: "ab", then "a", then "b", with the
// empty name behind all others. Equal names give false, as std::sort requires of its comparison.
bool trieOrderLess(const std::string &a, const std::string &b)
{
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return (unsigned char)a[i] < (unsigned char)b[i];
    return a.size() > b.size();  // the longer name, which the shorter begins, first
}

}  // namespace

TEST(JsValueArray, GrowsByDoublingKeepingOneFreeSlot)
{
    // Capacity doubles as soon as an append fills the last slot, not when the next one finds no
    // room. Starting from 10, nine appends leave 10, the tenth makes it 20 and the twentieth 40;
    // starting from 1, two appends go 1 to 2 to 4.
    struct Case {
        int capacity;
        int appends;
        int expectedCapacity;
    } cases[] = {
        {10, 9, 10}, {10, 10, 20}, {1, 1, 2}, {1, 2, 4}, {5, 5, 10}, {10, 20, 40},
    };
    for (const Case &c : cases) {
        js_value_s *array = js_value_new_array(c.capacity);
        ASSERT_NE(array, nullptr);
        for (int i = 0; i < c.appends; ++i)
            ASSERT_TRUE(js_value_append_array(array, js_value_new_int(i)));
        EXPECT_EQ(array->capacity, c.expectedCapacity) << c.capacity << "+" << c.appends;
        EXPECT_EQ(js_value_array_length(array), c.appends);
        // Reading all elements back in order shows that growing carried the earlier ones over.
        for (int i = 0; i < c.appends; ++i)
            EXPECT_EQ(js_value_int(js_value_get_element(array, i)), i);
        js_value_release(array);
    }
    // A capacity of zero or less yields no array at all, so doubling has a positive number to
    // start from.
    EXPECT_EQ(js_value_new_array(0), nullptr);
    EXPECT_EQ(js_value_new_array(-3), nullptr);
}

TEST(JsValueArray, RemoveAndReplaceKeepOrderAndRefuseBadIndices)
{
    struct Case {
        const char *name;
        int index;
        bool removed;
        std::vector<int> left;
    } cases[] = {
        {"first", 0, true, {2, 3}},         {"middle", 1, true, {1, 3}},
        {"last", 2, true, {1, 2}},          {"past the end", 3, false, {1, 2, 3}},
        {"negative", -1, false, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        js_value_s *array = js_value_new_array(10);
        for (int n : {1, 2, 3})
            js_value_append_array(array, js_value_new_int(n));
        // The return value alone would not show a refused removal that still shifted elements, so
        // the remaining numbers are compared as well.
        EXPECT_EQ(js_value_remove_element_at_index(array, c.index), c.removed) << c.name;
        std::vector<int> left;
        for (int i = 0; i < js_value_array_length(array); ++i)
            left.push_back(js_value_int(js_value_get_element(array, i)));
        EXPECT_EQ(left, c.left) << c.name;
        js_value_release(array);
    }

    js_value_s *array = js_value_new_array(2);
    js_value_append_array(array, js_value_new_int(1));
    // One replacement goes through two refused calls and is then stored, so this test relies on a
    // refused setat leaving the reference with the caller. A refused put differs: it releases the
    // value.
    js_value_s *replacement = js_value_new_int(9);
    EXPECT_FALSE(js_value_setat_array(array, 1, replacement));
    EXPECT_FALSE(js_value_setat_array(array, -1, replacement));
    EXPECT_FALSE(js_value_setat_array(array, 0, nullptr));
    EXPECT_TRUE(js_value_setat_array(array, 0, replacement));
    EXPECT_EQ(js_value_int(js_value_get_element(array, 0)), 9);
    js_value_s *notArray = js_value_new_int(1);
    // The shared null is not counted, so passing it here leaves nothing to release, whatever the
    // refusal does with its argument.
    EXPECT_FALSE(js_value_append_array(notArray, js_value_null()));
    EXPECT_FALSE(js_value_remove_element_at_index(notArray, 0));
    js_value_release(notArray);
    js_value_release(array);
}

TEST(JsValueObject, MembersComeInTrieOrder)
{
    // Puts are given in a different order from the expected one where that matters. In the split
    // label row "abcdef" comes before "abc" because it is longer, and both come before "abx"
    // because 'c' is less than 'x'.
    struct Case {
        const char *name;
        std::vector<std::string> puts;
        std::vector<std::string> order;
    } cases[] = {
        {"longer name first", {"a", "ab"}, {"ab", "a"}},
        {"three names", {"b", "a", "ab"}, {"ab", "a", "b"}},
        {"empty name last", {"", "x", "xy"}, {"xy", "x", ""}},
        {"split label", {"abcdef", "abx", "abc"}, {"abcdef", "abc", "abx"}},
        {"shared prefix only", {"keyA", "keyB"}, {"keyA", "keyB"}},
        {"high bytes after ascii", {"\xC3\xA9", "z", "\x01"}, {"\x01", "z", "\xC3\xA9"}},
        {"repeat keeps one member", {"k", "k", "k"}, {"k"}},
    };
    for (const Case &c : cases) {
        js_value_s *object = js_value_new_object();
        for (const std::string &name : c.puts)
            ASSERT_TRUE(js_value_put(object, name.c_str(), js_value_new_int(1))) << c.name;
        EXPECT_EQ(memberNames(object), c.order) << c.name;
        // Lookups run after all puts, so a name stored early must survive the later ones that
        // share its beginning.
        for (const std::string &name : c.puts)
            EXPECT_NE(js_value_get(object, name.c_str()), nullptr) << c.name << " " << name;
        js_value_release(object);
    }
}

TEST(JsValueObject, RandomNamesMatchAReferenceOrderAndLookup)
{
    // The fixed seed gives the same names on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        js_value_s *object = js_value_new_object();
        std::vector<std::string> names;
        int members = 1 + static_cast<int>(random() % 300);
        for (int i = 0; i < members; ++i) {
            // a small alphabet makes names share prefixes and be prefixes
            std::string name;
            // Lengths run from 0 to 5, so the empty name turns up too. The bytes 0x7F and 0x80 lie
            // on either side of the signed char boundary, where a signed comparison would give
            // another order.
            int length = static_cast<int>(random() % 6);
            for (int j = 0; j < length; ++j)
                name.push_back("ab\x7F\x80z"[random() % 5]);
            ASSERT_TRUE(js_value_put(object, name.c_str(), js_value_new_int(i)));
            // A repeated put keeps one member, so the reference list must hold the name once as
            // well. A duplicate left here could be removed under one index and still be expected
            // under another.
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
            names.push_back(name);
        }
        // remove a few again
        for (size_t i = 0; i < names.size(); i += 7)
            js_value_put(object, names[i].c_str(), nullptr);
        // The removed names are those at indices 0, 7, 14 and so on, hence the present ones are
        // those whose index is not a multiple of 7.
        std::vector<std::string> present;
        for (size_t i = 0; i < names.size(); ++i)
            if (i % 7)
                present.push_back(names[i]);
        std::sort(present.begin(), present.end(), trieOrderLess);
        EXPECT_EQ(memberNames(object), present) << "round " << round;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(js_value_get(object, names[i].c_str()) != nullptr, i % 7 != 0);
        // Eight bytes exceed the longest generated name, so this one cannot be present even if
        // several of its prefixes are.
        EXPECT_EQ(js_value_get(object, "abababab"), nullptr);
        js_value_release(object);
    }
}

TEST(JsValueObject, ReplaceAndRemoveReleaseTheOldValue)
{
    js_value_s *object = js_value_new_object();
    js_value_s *first = js_value_new_string("first");
    js_value_addref(first);  // the test keeps a reference to watch the count
    js_value_put(object, "m", first);
    // One reference from creation and one from the addref make 2; the put adds none, since it took
    // over the first.
    EXPECT_EQ(first->refcount, 2);
    js_value_put(object, "m", js_value_new_int(2));
    EXPECT_EQ(first->refcount, 1);
    EXPECT_EQ(js_value_int(js_value_get(object, "m")), 2);

    js_value_put(object, "m", nullptr);
    EXPECT_EQ(js_value_get(object, "m"), nullptr);
    EXPECT_TRUE(memberNames(object).empty());
    // Removing a name that is not there counts as success.
    EXPECT_TRUE(js_value_put(object, "absent", nullptr));
    js_value_put_bool(object, "flag", true);
    EXPECT_TRUE(js_value_bool(js_value_get(object, "flag")));
    js_value_release(first);
    js_value_release(object);
}

TEST(JsValueObject, NamesWithBytesBeyondTheTrieAreRefused)
{
    js_value_s *object = js_value_new_object();
    for (const char *name : {"\xFE", "a\xFF", "ok\xFEok"}) {
        js_value_s *value = js_value_new_int(1);
        // Without this second reference the refused put would free the value and the count below
        // could not be read.
        js_value_addref(value);
        EXPECT_FALSE(js_value_put(object, name, value)) << name;
        EXPECT_EQ(value->refcount, 1) << "the refused value is released";
        EXPECT_EQ(js_value_get(object, name), nullptr);
        js_value_release(value);
    }
    EXPECT_TRUE(memberNames(object).empty());
    // The result of this helper is not looked at here, so the refusal shows in the member list
    // staying empty.
    js_value_put_bool(object, "\xFF", true);
    EXPECT_TRUE(memberNames(object).empty());
    js_value_release(object);
}

TEST(JsValueRefcount, ContainersReleaseTheirMembersOnce)
{
    js_value_s *shared = js_value_new_string("shared");
    js_value_s *array = js_value_new_array(10);
    js_value_s *object = js_value_new_object();
    js_value_addref(shared);
    js_value_append_array(array, shared);
    js_value_append_array(array, js_value_new_int(5));
    js_value_put(object, "a", array);
    EXPECT_EQ(shared->refcount, 2);
    // The release passes through the object to the array and on to the string, whose count drops
    // from 2 to 1 because the test still holds it.
    EXPECT_EQ(js_value_release(object), 0);
    EXPECT_EQ(shared->refcount, 1);
    EXPECT_STREQ(js_value_string(shared), "shared");
    EXPECT_EQ(js_free_value(shared), 0);

    // The null value is shared and uncounted: addref and release answer -1, as they do for a null
    // pointer, and the count stays 0.
    js_value_s *null = js_value_null();
    EXPECT_EQ(null->kind, JS_VALUE_NULL);
    EXPECT_EQ(js_value_addref(null), -1);
    EXPECT_EQ(js_value_release(null), -1);
    EXPECT_EQ(null->refcount, 0);
    EXPECT_EQ(js_value_addref(nullptr), -1);
    EXPECT_EQ(js_value_release(nullptr), -1);
    js_value_s *number = js_value_new_int(3);
    EXPECT_EQ(js_value_addref(number), 2);
    EXPECT_EQ(js_value_release(number), 1);
    EXPECT_EQ(js_value_release(number), 0);
}

TEST(JsValueRead, EachReaderFallsBackOnOtherKinds)
{
    // Runs parallel to the expected table below, index by index, so a value added to one needs its
    // row in the other.
    js_value_s *values[] = {nullptr,
                            js_value_null(),
                            js_value_new_bool(3),
                            js_value_new_int(-7),
                            js_value_new_float(2.5f),
                            js_value_new_string("text"),
                            js_value_new_array(3),
                            js_value_new_object()};
    // Readers do not convert between kinds: the integer -7 reads as float 0 and 2.5 as integer 0.
    // A string reader that finds no string gives "" and not a null pointer, while the length of
    // anything but an array is -1.
    struct Expected {
        int32_t integer;
        float real;
        bool flag;
        const char *text;
        int length;
    } expected[] = {
        {0, 0, false, "", -1},    {0, 0, false, "", -1},     {0, 0, true, "", -1}, {-7, 0, false, "", -1},
        {0, 2.5f, false, "", -1}, {0, 0, false, "text", -1}, {0, 0, false, "", 0}, {0, 0, false, "", -1},
    };
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(js_value_int(values[i]), expected[i].integer);
        EXPECT_EQ(js_value_float(values[i]), expected[i].real);
        EXPECT_EQ(js_value_bool(values[i]), expected[i].flag);
        ASSERT_NE(js_value_string(values[i]), nullptr);
        EXPECT_STREQ(js_value_string(values[i]), expected[i].text);
        EXPECT_EQ(js_value_array_length(values[i]), expected[i].length);
        EXPECT_EQ(js_value_get_element(values[i], 0), nullptr);
        EXPECT_EQ(js_value_get(values[i], "a"), nullptr);
        js_value_release(values[i]);
    }
    EXPECT_EQ(js_value_new_string(nullptr), nullptr);
}

TEST(JsValueStrbuf, GrowsByDoublingAndChomps)
{
    strbuf *buffer = strbuf_new(0);
    ASSERT_NE(buffer, nullptr);
    // A requested size of 0 becomes 16. Twenty characters do not fit, so one doubling gives 32,
    // and the six characters formatted next still fit.
    EXPECT_EQ(buffer->size, 16u);
    EXPECT_TRUE(strbuf_append(buffer, "01234567890123456789"));
    EXPECT_EQ(buffer->size, 32u);
    EXPECT_EQ(buffer->length, 20u);
    EXPECT_TRUE(strbuf_appendf(buffer, "<%d,%s>", 42, "x"));
    EXPECT_STREQ(strbuf_get_chars(buffer), "01234567890123456789<42,x>");
    EXPECT_FALSE(strbuf_append(buffer, nullptr));
    EXPECT_FALSE(strbuf_append(nullptr, "x"));
    EXPECT_EQ(strbuf_get_chars(nullptr), nullptr);
    strbuf_free(buffer);
    strbuf_free(nullptr);

    // Chomp takes off at most one character, and just when it matches: ",," keeps one comma, and
    // "{" and the empty text stay as they are.
    struct Case {
        const char *text;
        char character;
        const char *left;
    } cases[] = {{"{1,", ',', "{1"}, {"{", ',', "{"}, {"", ',', ""}, {",,", ',', ","}};
    for (const Case &c : cases) {
        strbuf *b = strbuf_new(4);
        strbuf_append(b, c.text);
        strbuf_chomp(b, c.character);
        EXPECT_STREQ(strbuf_get_chars(b), c.left) << c.text;
        EXPECT_EQ(b->length, std::string(c.left).size());
        strbuf_free(b);
    }
}

TEST(JsValueRefcount, ReleasingADeepChainNeedsNoDeepStack)
{
    // arrays and objects alternating, far deeper than any recursion could go
    js_value_s *root = js_value_new_array(1);
    js_value_s *inner = root;
    for (int i = 0; i < 300000; ++i) {
        // The root is an array, so even steps add an object and odd ones an array. The last step,
        // 299999, is odd, which lets the leaf be appended to an array.
        js_value_s *next = i % 2 ? js_value_new_array(1) : js_value_new_object();
        if (inner->kind == JS_VALUE_ARRAY)
            js_value_append_array(inner, next);
        else
            js_value_put(inner, "k", next);
        inner = next;
    }
    js_value_append_array(inner, js_value_new_string("leaf"));
    EXPECT_EQ(js_value_release(root), 0);
}

TEST(JsValueRefcount, FreeingContentsLeavesARecordSafeToRelease)
{
    // an object's trie emptied through its root stays a usable empty object
    js_value_s *object = js_value_new_object();
    for (const char *name : {"a", "b", "c", "d", "e", "ab"})
        js_value_put(object, name, js_value_new_string(name));
    js_value_free_object(object->value.members);
    EXPECT_TRUE(memberNames(object).empty());
    js_value_put(object, "z", js_value_new_int(1));
    EXPECT_EQ(memberNames(object), std::vector<std::string>{"z"});
    // Freeing the contents leaves the record and its count alone, so the release that follows
    // still has a reference to drop.
    js_value_free_contents(object);
    EXPECT_EQ(js_value_get(object, "z"), nullptr);
    EXPECT_EQ(js_value_release(object), 0);

    // The two arrays differ in history: the first grows from 1 to 2 to 4 with its two appends, the
    // second keeps its starting capacity of 4.
    struct Case {
        const char *name;
        js_value_s *value;
    } cases[] = {
        {"string", js_value_new_string("text")},
        {"grown array", js_value_new_array(1)},
        {"inline array", js_value_new_array(4)},
    };
    js_value_append_array(cases[1].value, js_value_new_string("x"));
    js_value_append_array(cases[1].value, js_value_new_string("y"));
    js_value_append_array(cases[2].value, js_value_new_string("x"));
    for (const Case &c : cases) {
        js_value_free_contents(c.value);
        // This check tells something about the string and the next one about the arrays, as each
        // reader falls back on the other kind anyway.
        EXPECT_STREQ(js_value_string(c.value), "") << c.name;
        EXPECT_EQ(js_value_get_element(c.value, 0), nullptr) << c.name;
        EXPECT_EQ(js_value_release(c.value), 0) << c.name;
    }

    js_value_s *text = js_value_new_string("first");
    EXPECT_TRUE(js_value_set_string(text, "second, longer than the first"));
    EXPECT_STREQ(js_value_string(text), "second, longer than the first");
    EXPECT_FALSE(js_value_set_string(text, nullptr));
    js_value_release(text);
}
