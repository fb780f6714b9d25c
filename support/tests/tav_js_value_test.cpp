/*
 * Exercises the JSON value handle through its public calls, mostly by comparing the JSON text it
 * prints with the text expected. Small documents go in through `load`, are changed or read by
 * dotted path, by key or by index, and are printed again. Other cases look at the shared record
 * behind a handle: its address tells sharing from copying, and its reference count tells how many
 * holders it has. The tests share no state, but steps inside the handle and text tests build on
 * one another, so their order matters.
 */
#include "support/tav_js_value.h"

#include "support/json_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A failed parse is recorded but does not stop the test, so the caller goes on with whatever the
// handle then holds. The text "null" cannot be used here, because `loadString` returns false for
// it.
TavJSValue load(const char *text)
{
    TavJSValue value;
    EXPECT_TRUE(value.loadString(text)) << text << ": " << value.errorString();
    return value;
}

std::string dataDir()
{
    return std::string(ZEL_TEST_DATA_DIR) + "/data/json";
}

}  // namespace

TEST(TavJSValuePath, SetCreatesContainersOnTheWay)
{
    // The segment after a name decides which container is made for it. With "a.b.3.c" on {}, a
    // becomes an object, b becomes an array because 3 is an index, index 3 lies past the end and
    // so appends at position 0, and c goes into a new object there.
    struct Case {
        const char *name;
        const char *start;  // nullptr: a null handle
        const char *path;
        int value;
        const char *after;
        bool stored;
    } cases[] = {
        {"array for an index segment", "{}", "a.b.3.c", 1, "{\"a\":{\"b\":[{\"c\":1}]}}", true},
        {"null handle, index path", nullptr, "0", 7, "[7]", true},
        {"null handle, name path", nullptr, "x", 7, "{\"x\":7}", true},
        {"null handle, deep path", nullptr, "a.b.3.c", 1, "{\"a\":{\"b\":[{\"c\":1}]}}", true},
        {"scalar in the way", "{\"a\":5}", "a.b", 1, "{\"a\":5}", false},
        {"index on an object", "{}", "7", 1, "{}", false},
        {"name on an array", "[1]", "x", 1, "[1]", false},
        {"replace element", "[10,20]", "1", 30, "[10,30]", true},
        {"index past the end appends", "[10,30]", "9", 40, "[10,30,40]", true},
        {"replace member", "{\"a\":{\"b\":1}}", "a.b", 2, "{\"a\":{\"b\":2}}", true},
        {"trailing dot", "{}", "a.", 3, "{\"a\":3}", true},
        {"leading dot", "{}", ".a", 3, "{}", false},
        {"empty path", "{}", "", 3, "{}", false},
        // ".b" counts as an index name: nothing before its first dot
        {"empty segment keeps the made container", "{}", "a..b", 3, "{\"a\":[]}", false},
        {"null member becomes a container", "{\"a\":null}", "a.b", 4, "{\"a\":{\"b\":4}}", true},
        {"null element becomes a container", "[null,1]", "0.x", 4, "[{\"x\":4},1]", true},
        {"existing element, new member", "[{\"y\":1}]", "0.x", 4, "[{\"x\":4,\"y\":1}]", true},
        {"created array inside array", "[]", "5.0", 4, "[[4]]", true},
        {"huge index appends", "[1]", "99999999999999999999", 2, "[1,2]", true},
        {"string root", "\"s\"", "a", 1, "\"s\"", false},
        {"refused name byte", "{}", "a.\xFE", 1, "{\"a\":{}}", false},
    };
    for (const Case &c : cases) {
        TavJSValue root;
        if (c.start)
            root = load(c.start);
        TavJSValue value(c.value);
        TavJSValue result = root.setWithPath(c.path, value);
        // Compared for refused paths too, since a refusal does not undo earlier steps: "a..b"
        // leaves {"a":[]} behind.
        EXPECT_EQ(root.jsonString(), c.after) << c.name;
        if (c.stored) {
            // Compares record addresses, so an equal copy would not pass.
            EXPECT_EQ(result.value(), value.value()) << c.name << ": the stored value is shared";
        } else {
            EXPECT_TRUE(result.isNull()) << c.name;
        }
    }
}

TEST(TavJSValuePath, GetAndRemove)
{
    // The member named "7" is there to show that a segment of digits is taken as an index: the
    // path "7" finds nothing in this object.
    TavJSValue doc = load("{\"a\":{\"b\":[{\"c\":1},\"x\"]},\"7\":1,\"s\":\"t\"}");
    struct GetCase {
        const char *path;
        const char *found;  // as JSON, "null" for nothing
    } gets[] = {
        {"a.b.0.c", "1"},
        {"a.b.1", "\"x\""},
        {"a.b.2", "null"},
        {"a.b", "[{\"c\":1},\"x\"]"},
        {"a.", "{\"b\":[{\"c\":1},\"x\"]}"},
        {".a", "null"},
        {"7", "null"},
        {"a.x.y", "null"},
        {"s.length", "null"},
        {"a.b.c", "null"},
        {"", "null"},
        {"a.b.99999999999999", "null"},
    };
    for (const auto &g : gets)
        EXPECT_EQ(doc.getWithPath(g.path).jsonString(), g.found) << g.path;

    struct RemoveCase {
        const char *start;
        const char *path;
        // True does not mean that something was removed. A missing member of an object and index 5
        // of a three-element array both give true; false means the path did not fit the value,
        // such as a name on an array.
        bool result;
        const char *after;
    } removes[] = {
        {"{\"y\":1}", "x", true, "{\"y\":1}"},
        {"[1,2]", "x", false, "[1,2]"},
        {"[1,2,3]", "1", true, "[1,3]"},
        {"[1,2,3]", "5", true, "[1,2,3]"},
        {"{\"a\":[1,{\"b\":2,\"c\":3}]}", "a.1.b", true, "{\"a\":[1,{\"c\":3}]}"},
        {"{\"a\":1}", "a.b", false, "{\"a\":1}"},
        {"{\"a\":1}", ".a", false, "{\"a\":1}"},
        {"{\"a\":1}", "a.", true, "{}"},
        {"5", "a", false, "5"},
    };
    for (const auto &r : removes) {
        TavJSValue value = load(r.start);
        EXPECT_EQ(value.removeWithPath(r.path), r.result) << r.start << " " << r.path;
        EXPECT_EQ(value.jsonString(), r.after) << r.start << " " << r.path;
    }
}

TEST(TavJSValuePath, LongPathsCostNoStack)
{
    // Even rounds add "a." and odd ones "0.", so objects and arrays alternate for 200000 levels
    // before the last name, "end". Code that recursed per segment could exhaust the stack here.
    std::string path;
    for (int i = 0; i < 200000; ++i)
        path += i % 2 ? "0." : "a.";
    path += "end";
    TavJSValue root;
    EXPECT_FALSE(root.setWithPath(path, TavJSValue(1)).isNull());
    EXPECT_EQ(root.getWithPath(path).intValue(), 1);
    EXPECT_TRUE(root.removeWithPath(path));
    EXPECT_TRUE(root.getWithPath(path).isNull());
    // the writer stops at its depth limit instead of recursing 200000 levels
    EXPECT_FALSE(root.jsonString().empty());
}

TEST(TavJSValueHandle, KindsReadersAndCounts)
{
    js_value_s *real = js_value_new_float(2.5f);
    struct Case {
        const char *name;
        TavJSValue value;
        // The letters are appended below in this fixed order. Integers and floats answer to none
        // of the five checks, so their string is empty.
        const char *kinds;  // n b s a o
        int integer;
        bool flag;
        const char *text;
        // -1 marks a value that is no container, which keeps it apart from an empty one with 0.
        int count;
    } cases[] = {
        {"default", TavJSValue(), "n", 0, false, "", -1},
        {"bool", TavJSValue(true), "b", 0, true, "", -1},
        {"int", TavJSValue(42), "", 42, false, "", -1},
        {"text", TavJSValue("hi"), "s", 0, false, "hi", -1},
        {"std::string", TavJSValue(std::string("std")), "s", 0, false, "std", -1},
        {"float", TavJSValue(real), "", 0, false, "", -1},
        {"object", TavJSValueObject(), "o", 0, false, "", 0},
        {"array", TavJSValueArray(), "a", 0, false, "", 0},
        {"null record", TavJSValue(static_cast<js_value_s *>(nullptr)), "n", 0, false, "", -1},
    };
    for (Case &c : cases) {
        std::string kinds;
        if (c.value.isNull())
            kinds += 'n';
        if (c.value.isBool())
            kinds += 'b';
        if (c.value.isString())
            kinds += 's';
        if (c.value.isArray())
            kinds += 'a';
        if (c.value.isObject())
            kinds += 'o';
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_EQ(c.value.intValue(), c.integer) << c.name;
        EXPECT_EQ(c.value.boolValue(), c.flag) << c.name;
        EXPECT_STREQ(c.value.stringValue(), c.text) << c.name;
        EXPECT_EQ(c.value.count(), c.count) << c.name;
        EXPECT_TRUE(c.value["x"].isNull()) << c.name;
        EXPECT_TRUE(c.value[0].isNull()) << c.name;
    }
    // One reference is the test's own and the other belongs to the handle in the table. Only the
    // first is released next; the handle's lasts until the table goes out of scope.
    EXPECT_EQ(real->refcount, 2) << "the handle shares the record";
    js_value_release(real);
    TavJSValue array = TavJSValueArray();
    EXPECT_EQ(array.value()->capacity, 5);
}

TEST(TavJSValueHandle, CopiesShareTheValue)
{
    TavJSValue first = TavJSValueArray();
    TavJSValue second = first;
    EXPECT_TRUE(second.add(TavJSValue(1)));
    EXPECT_EQ(first.jsonString(), "[1]");
    EXPECT_EQ(first.value()->refcount, 2);
    TavJSValue &same = first;
    first = same;  // self-assignment keeps the value
    // Still the two handles `first` and `second`; another number would mean that self-assignment
    // released and retained unevenly.
    EXPECT_EQ(first.value()->refcount, 2);

    TavJSValue text("old");
    TavJSValue alias = text;
    // Writes into the shared record instead of giving `alias` a new one, so `text` sees the
    // change. On a number the same call does nothing.
    alias.setString(std::string("new"));
    EXPECT_STREQ(text.stringValue(), "new");
    TavJSValue number(3);
    number.setString("ignored");
    EXPECT_EQ(number.intValue(), 3);

    // deleting through a base pointer runs the right destructor
    std::unique_ptr<TavJSValue> owned(new TavJSValueObject());
    owned->add("k", TavJSValue(1));
    EXPECT_EQ(owned->count(), 1);
}

TEST(TavJSValueHandle, AddSetAtRemoveKeysAndVector)
{
    TavJSValue object;
    object.add("b", TavJSValue(1));
    object.add(std::string("ab"), TavJSValue("x"));
    object.addBool("a", true);
    object.add("b", TavJSValue(2));  // replaces
    // Neither insertion order (b, ab, a) nor plain alphabetical order: a longer name comes before
    // its own prefix, so "ab" precedes "a".
    EXPECT_EQ(object.keys(), (std::vector<std::string>{"ab", "a", "b"}));
    EXPECT_EQ(object.count(), 3);
    EXPECT_FALSE(object.add(TavJSValue(1))) << "an object is no array";
    object.removeElement("ab");
    object.removeElement(std::string("a"));
    object.removeElement("missing");
    EXPECT_EQ(object.keys(), (std::vector<std::string>{"b"}));
    object.removeElement("b");
    // 0 and not -1: an object that loses its last member stays an object.
    EXPECT_EQ(object.count(), 0);
    EXPECT_EQ(object.jsonString(), "{}");

    TavJSValue array;
    EXPECT_TRUE(array.setAt(3, TavJSValue(1)));  // appends on a null handle
    // Index 0 exists by now and is replaced, giving [2]. Index 1 then equals the count and
    // appends, giving [2,3].
    EXPECT_TRUE(array.setAt(0, TavJSValue(2)));
    EXPECT_TRUE(array.setAt(1, TavJSValue(3)));
    EXPECT_EQ(array.jsonString(), "[2,3]");
    // Only indexes past the end append; a negative one is refused.
    EXPECT_FALSE(array.setAt(-1, TavJSValue(9)));
    std::vector<TavJSValue> elements = array.vector();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].intValue(), 3);
    EXPECT_TRUE(array.removeElement(0));
    // Unlike `removeWithPath`, which returns true for an index past the end, this call reports
    // that nothing was there.
    EXPECT_FALSE(array.removeElement(5));
    EXPECT_EQ(array.jsonString(), "[3]");
    EXPECT_TRUE(array.keys().empty());
    EXPECT_TRUE(object.vector().empty());
    object.add("x", TavJSValue(1));  // an object stays an object
    array.add("x", TavJSValue(1));   // an array takes no members
    EXPECT_EQ(array.jsonString(), "[3]");
}

TEST(TavJSValueText, LoadDeepCopyAndErrors)
{
    TavJSValue value = load("{\"f\":5.0,\"a\":[1,\"\xC3\xA9\"]}");
    TavJSValue copy = value.deepCopy();
    EXPECT_EQ(copy.jsonString(), "{\"a\":[1,\"\xC3\xA9\"],\"f\":5}");
    EXPECT_EQ(copy["f"].intValue(), 5) << "5.0 comes back as an integer";
    EXPECT_NE(copy.value(), value.value());
    // The handle from `copy["a"]` shares the inner array, so adding through this temporary changes
    // `copy` itself.
    copy["a"].add(TavJSValue(2));
    EXPECT_EQ(value["a"].count(), 2) << "the copy is independent";

    // a float beyond the printable range no longer nulls the whole copy
    TavJSValue huge = load("{\"big\":1e39,\"n\":1}");
    // 1e39 exceeds the largest float, about 3.4e38. Only that member turns into null; n survives.
    EXPECT_EQ(huge.deepCopy().jsonString(), "{\"big\":null,\"n\":1}");

    TavJSValue bad = load("[1]");
    EXPECT_FALSE(bad.loadString("[1,"));
    // A failed `loadString` drops the old value, whereas a failed `loadFile` below keeps it.
    EXPECT_TRUE(bad.isNull());
    // Line and column count from 1: "[1," has three characters, so its end is column 4.
    EXPECT_EQ(bad.errorString(), "Syntax error [1:4]: Unexpected EOF.");
    // Valid text, yet the result is false. Only the empty error string tells this from a syntax
    // error.
    EXPECT_FALSE(bad.loadString("null"));
    EXPECT_EQ(bad.errorString(), "");

    TavJSValue kept = load("[1]");
    EXPECT_FALSE(kept.loadFile(dataDir() + "/no-such-file.json"));
    EXPECT_EQ(kept.jsonString(), "[1]");
    EXPECT_FALSE(kept.loadFile(dataDir() + "/errors/late_error.json"));
    EXPECT_EQ(kept.jsonString(), "[1]");
    EXPECT_TRUE(kept.loadFile((dataDir() + "/corpus/names.json").c_str()));
    EXPECT_EQ(kept["abc"].keys(), (std::vector<std::string>{"y", "zz", "z"}));
    // The `std::string` on the right makes this compare characters, not pointers.
    EXPECT_EQ(kept["b"].stringValue(), std::string("later wins"));
}
