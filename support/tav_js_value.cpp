/*
 * Ties the reference counts of js_value records to the lifetime of C++ handles and edits JSON
 * trees through them. From construction on, m_value points at a record, with JSON null in place of
 * a null pointer, so the kind tests read it unchecked. Fresh records enter through hold without an
 * addref; records borrowed from a container enter through the pointer constructor, which adds one.
 * A handle holding null turns into an array or object on its first add, and the path walks rely on
 * that to create missing levels. Parser state lives outside the handles.
 */
#include "support/tav_js_value.h"

#include "support/json_text.h"
#include "support/trace.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Returned (as copies) by the path operations when they fail.
const TavJSValue nullHandle;

// Names come from host screens and files; one the member trie cannot hold
// (a byte 0xFE or 0xFF) is dropped with a trace rather than silently.
void traceRefusedName(const char *name)
{
    TE_Trace(TRACE_ERRORS, "TavJSValue: member [%.64s] not stored (a byte 0xFE or 0xFF, or no memory)\n", name);
}

}  // namespace

TavJSValue::TavJSValue() : m_value(js_value_null()) {}

TavJSValue::TavJSValue(const TavJSValue &other) : m_value(other.m_value)
{
    js_value_addref(m_value);
}

TavJSValue::TavJSValue(bool flag) : m_value(nullptr)
{
    // The new record arrives with one reference, which this handle takes over, so no addref here;
    // the destructor's release matches it.
    hold(js_value_new_bool(flag));
}

TavJSValue::TavJSValue(int number) : m_value(nullptr)
{
    hold(js_value_new_int(number));
}

TavJSValue::TavJSValue(const char *text) : m_value(nullptr)
{
    hold(js_value_new_string(text));
}

TavJSValue::TavJSValue(const std::string &text) : m_value(nullptr)
{
    hold(js_value_new_string(text.c_str()));
}

// Borrows the record: the handle adds its own reference and the caller keeps the one it had. This
// suits what js_value_get and the element table hand out; a freshly created record goes through
// hold instead.
TavJSValue::TavJSValue(js_value_s *value) : m_value(value ? value : js_value_null())
{
    js_value_addref(m_value);
}

TavJSValue &TavJSValue::operator=(const TavJSValue &other)
{
    js_value_s *previous = m_value;
    m_value = other.m_value;
    js_value_addref(m_value);  // before the release, so self-assignment is safe
    js_value_release(previous);
    return *this;
}

TavJSValue::~TavJSValue()
{
    js_value_release(m_value);
}

// Takes over a new record's first reference; none stands for null.
void TavJSValue::hold(js_value_s *value)
{
    // The previous m_value is overwritten without a release, so callers use this only when it is
    // still unset or a null record.
    m_value = value ? value : js_value_null();
}

bool TavJSValue::isNull() const
{
    return m_value->kind == JS_VALUE_NULL;
}
bool TavJSValue::isBool() const
{
    return m_value->kind == JS_VALUE_BOOL;
}
bool TavJSValue::isString() const
{
    return m_value->kind == JS_VALUE_STRING;
}
bool TavJSValue::isArray() const
{
    return m_value->kind == JS_VALUE_ARRAY;
}
bool TavJSValue::isObject() const
{
    return m_value->kind == JS_VALUE_OBJECT;
}

int TavJSValue::intValue() const
{
    return js_value_int(m_value);
}
int TavJSValue::saturatedIntValue() const
{
    if (m_value && m_value->kind == JS_VALUE_FLOAT) {
        const double real = js_value_float(m_value);
        if (std::isnan(real))
            return 0;
        // The range tests come before the cast because converting a double outside the int range
        // is undefined. In between, the cast drops the fraction: -2.9 gives -2.
        if (real >= static_cast<double>(INT_MAX))
            return INT_MAX;
        if (real <= static_cast<double>(INT_MIN))
            return INT_MIN;
        return static_cast<int>(real);
    }
    return intValue();
}
bool TavJSValue::boolValue() const
{
    return js_value_bool(m_value);
}
const char *TavJSValue::stringValue() const
{
    return js_value_string(m_value);
}

TavJSValue TavJSValue::operator[](const char *name) const
{
    // The child gets its own reference, so the returned handle keeps it alive even if the parent
    // is released first.
    return TavJSValue(js_value_get(m_value, name));
}

TavJSValue TavJSValue::operator[](const std::string &name) const
{
    return (*this)[name.c_str()];
}

TavJSValue TavJSValue::operator[](int index) const
{
    return TavJSValue(js_value_get_element(m_value, index));
}

int TavJSValue::count() const
{
    // Arrays carry their length, but members of an object are counted by a full walk, so avoid
    // calling this in a loop over a large object. An empty container gives 0 and anything else -1,
    // which _parseDotAndFill relies on for a null handle.
    if (isArray())
        return m_value->length;
    if (!isObject())
        return -1;
    int members = 0;
    js_value_iterate_members(
        m_value, [](const char *, js_value_s *, void *context) { ++*static_cast<int *>(context); }, &members);
    return members;
}

std::vector<std::string> TavJSValue::keys() const
{
    std::vector<std::string> names;
    js_value_iterate_members(
        m_value,
        [](const char *name, js_value_s *, void *context) {
            // The callback captures nothing, so it can be passed as a plain function pointer; the
            // result vector travels through context. Each name is copied into a std::string.
            static_cast<std::vector<std::string> *>(context)->emplace_back(name);
        },
        &names);
    return names;
}

std::vector<TavJSValue> TavJSValue::vector() const
{
    // Gives handles to the same element records, not copies of them; a value that is not an array
    // gives an empty vector.
    std::vector<TavJSValue> elements;
    if (isArray()) {
        elements.reserve(static_cast<size_t>(m_value->length));
        for (int i = 0; i < m_value->length; ++i)
            elements.emplace_back(m_value->value.elements[i]);
    }
    return elements;
}

void TavJSValue::checkForArray()
{
    // Only this handle moves to the new array. Other handles that shared the null keep it, so a
    // container must be created through the handle that is meant to see it.
    if (isNull())
        hold(js_value_new_array(5));
}

void TavJSValue::checkForObject()
{
    if (isNull())
        hold(js_value_new_object());
}

bool TavJSValue::add(const TavJSValue &element)
{
    checkForArray();
    if (!isArray())
        return false;
    // The array needs a reference of its own, taken before the append. A refused append leaves it
    // with the caller, hence the release on that path.
    js_value_addref(element.m_value);
    if (!js_value_append_array(m_value, element.m_value)) {
        js_value_release(element.m_value);
        return false;
    }
    return true;
}

void TavJSValue::add(const char *name, const TavJSValue &value)
{
    // Runs before the name is checked, so a null handle becomes an object even when name is null.
    checkForObject();
    if (!isObject() || !name)
        return;
    js_value_addref(value.m_value);
    if (!js_value_put(m_value, name, value.m_value))
        traceRefusedName(name);
}

void TavJSValue::add(const std::string &name, const TavJSValue &value)
{
    add(name.c_str(), value);
}

void TavJSValue::addBool(const char *name, bool flag)
{
    checkForObject();
    if (!isObject() || !name)
        return;
    // The new record's first reference goes straight to the object, so unlike add there is no
    // addref.
    if (!js_value_put(m_value, name, js_value_new_bool(flag)))
        traceRefusedName(name);
}

bool TavJSValue::setAt(int index, const TavJSValue &value)
{
    // An index at or past the end appends: setAt(7, v) on two elements stores v at index 2. A null
    // handle becomes a one-element array through add, while an object or a scalar gives false.
    if (isArray() && index < m_value->length) {
        js_value_addref(value.m_value);
        if (!js_value_setat_array(m_value, index, value.m_value)) {
            js_value_release(value.m_value);
            return false;
        }
        return true;
    }
    return add(value);
}

bool TavJSValue::removeElement(int index)
{
    return js_value_remove_element_at_index(m_value, index);
}

void TavJSValue::removeElement(const char *name)
{
    if (isObject() && name)
        js_value_put(m_value, name, nullptr);
}

void TavJSValue::removeElement(const std::string &name)
{
    removeElement(name.c_str());
}

void TavJSValue::setString(const char *text)
{
    js_value_set_string(m_value, text);
}

void TavJSValue::setString(const std::string &text)
{
    setString(text.c_str());
}

std::string TavJSValue::jsonString() const
{
    char *text = to_json(m_value);
    // to_json hands over a malloc'ed text, freed once copied; a null result reads as the empty
    // string.
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

bool TavJSValue::loadString(const char *text)
{
    js_value_release(m_value);
    // The old value is given up before parsing, so a failed parse leaves the handle null. Parking
    // it on the null record keeps m_value valid meanwhile and meets the condition hold needs.
    m_value = js_value_null();
    json_start();
    json_add(text);
    hold(json_end());
    // False covers both a failed parse and a text that is just the JSON value null.
    return !isNull();
}

bool TavJSValue::loadString(const std::string &text)
{
    return loadString(text.c_str());
}

bool TavJSValue::loadFile(const char *path, long long max_bytes)
{
    js_value_s *loaded = json_read_file(path, max_bytes);
    // Unlike loadString, a failed read leaves the old value in place, because it is released only
    // once a record has arrived. A file holding JSON null does replace it, yet still returns
    // false.
    if (!loaded)
        return false;
    js_value_release(m_value);
    m_value = loaded;
    return !isNull();
}

bool TavJSValue::loadFile(const std::string &path, long long max_bytes)
{
    return loadFile(path.c_str(), max_bytes);
}

std::string TavJSValue::errorString() const
{
    return get_json_error();
}

TavJSValue TavJSValue::deepCopy() const
{
    // Goes through JSON text and back, so the copy shares no record with the original, at the cost
    // of a full write and parse. It also runs the shared parser, so it must not be called between
    // json_start and json_end.
    TavJSValue copy;
    copy.loadString(jsonString());
    return copy;
}

bool TavJSValue::_isArrayName(std::string_view text)
{
    for (char c : text) {
        if (c == '.')
            break;
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

TavJSValue TavJSValue::getWithPath(const std::string &path) const
{
    return _parseDot(path);
}

TavJSValue TavJSValue::setWithPath(const std::string &path, TavJSValue value)
{
    // Returns the stored value, or null on failure; storing a null value therefore looks the same
    // as failing.
    return _parseDotAndFill(path, value);
}

bool TavJSValue::removeWithPath(const std::string &path)
{
    return _parseDotAndRemove(path);
}

// The walks go segment by segment in a loop over the path, so a path of any
// length (it may come from a host screen) costs no stack and no copies of the
// rest of the path.
namespace {

// Views the caller's path without owning it, so that string must outlive the walk. For "a.3.c"
// take yields "a", "3" and "c", with last set on the third.
struct PathCursor {
    std::string_view path;
    size_t next = 0;

    // The next segment and whether more follow; false at an empty segment.
    bool take(std::string_view *head, bool *last)
    {
        size_t dot = path.find('.', next);
        size_t end = dot == std::string_view::npos ? path.size() : dot;
        *head = path.substr(next, end - next);
        // A single trailing dot is ignored: in "a.b." the segment "b" leaves next at 4, the path's
        // size, so it counts as last. "a..b" and an empty path yield an empty head and fail.
        next = dot == std::string_view::npos ? path.size() : dot + 1;
        *last = next >= path.size();
        return !head->empty();
    }
    std::string_view rest() const { return path.substr(next); }
};

bool isIndexSegment(std::string_view segment)
{
    if (segment.empty())
        return false;
    for (char c : segment)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Decimal value of an all-digit segment; indices beyond the int range cannot
// exist in any array, so they saturate rather than wrap.
int segmentIndex(std::string_view segment)
{
    long long number = 0;
    for (char c : segment) {
        number = number * 10 + (c - '0');
        // Tested after each digit, so number never comes near the long long limit: "99999999999"
        // stops at its tenth digit and gives INT_MAX.
        if (number > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(number);
}

}  // namespace

TavJSValue TavJSValue::_parseDot(const std::string &path) const
{
    PathCursor cursor{path};
    TavJSValue here = *this;
    for (;;) {
        if (!here.isArray() && !here.isObject())
            return nullHandle;
        std::string_view head;
        bool last;
        if (!cursor.take(&head, &last))
            return nullHandle;
        TavJSValue child;
        // Digits address arrays only, so an object member named "3" cannot be reached by a path.
        if (isIndexSegment(head)) {
            if (!here.isArray())
                return nullHandle;
            child = here[segmentIndex(head)];
        } else {
            if (!here.isObject())
                return nullHandle;
            child = here[std::string(head)];
        }
        if (last)
            return child;
        here = child;
    }
}

// Walks like _parseDot but creates what is missing. On a null handle, "list.0.name" makes the
// handle an object, stores an array under "list" because "0" follows, appends an object to it
// because "name" follows, and puts value there. Containers already created stay when a later
// segment fails.
TavJSValue TavJSValue::_parseDotAndFill(const std::string &path, const TavJSValue &value)
{
    PathCursor cursor{path};
    TavJSValue *here = this;  // the caller's own handle first: null becomes a container in place
    TavJSValue child;
    for (;;) {
        if (!here->isArray() && !here->isObject() && !here->isNull())
            return nullHandle;
        std::string_view head;
        bool last;
        if (!cursor.take(&head, &last))
            return nullHandle;
        TavJSValue next;
        if (isIndexSegment(head)) {
            if (!here->isArray() && !here->isNull())
                return nullHandle;
            int index = segmentIndex(head);
            if (last)
                return here->setAt(index, value) ? value : nullHandle;
            next = (*here)[index];
            if (next.isNull()) {
                next = _isArrayName(cursor.rest()) ? TavJSValue(TavJSValueArray()) : TavJSValue(TavJSValueObject());
                // An existing null element is replaced in its slot; an index past the end appends,
                // so arrays get no gaps. A null handle counts -1 and takes the add branch.
                bool stored = index < here->count() ? here->setAt(index, next) : here->add(next);
                if (!stored)
                    return nullHandle;
            }
        } else {
            if (!here->isObject() && !here->isNull())
                return nullHandle;
            std::string name(head);
            if (last) {
                here->add(name, value);
                // a name the member trie refuses stores nothing
                return js_value_get(here->m_value, name.c_str()) == value.m_value ? value : nullHandle;
            }
            next = (*here)[name];
            if (next.isNull()) {
                next = _isArrayName(cursor.rest()) ? TavJSValue(TavJSValueArray()) : TavJSValue(TavJSValueObject());
                here->add(name, next);
                // add returns nothing, so the member is read back; going on after a refused name
                // would fill a container that is not attached to the document.
                if (js_value_get(here->m_value, name.c_str()) != next.m_value)
                    return nullHandle;
            }
        }
        // next ends with this iteration, so child keeps the level alive while here points at it.
        // Both share the stored record, so later changes land in the document.
        child = next;
        here = &child;
    }
}

bool TavJSValue::_parseDotAndRemove(const std::string &path)
{
    PathCursor cursor{path};
    // A copied handle is enough: it shares the root record, so removals show in the caller's
    // document.
    TavJSValue here = *this;
    for (;;) {
        if (!here.isArray() && !here.isObject())
            return false;
        std::string_view head;
        bool last;
        if (!cursor.take(&head, &last))
            return false;
        TavJSValue next;
        if (isIndexSegment(head)) {
            if (!here.isArray())
                return false;
            int index = segmentIndex(head);
            if (last) {
                here.removeElement(index);
                // True means the last segment's container was found and has the right kind, not
                // that an entry stood there.
                return true;
            }
            next = here[index];
        } else {
            if (!here.isObject())
                return false;
            std::string name(head);
            if (last) {
                here.removeElement(name);
                return true;
            }
            next = here[name];
        }
        here = next;
    }
}

// Adds no data to the base, so slicing it into a plain TavJSValue, as the path fill does, loses
// nothing.
TavJSValueObject::TavJSValueObject()
{
    checkForObject();
}

TavJSValueArray::TavJSValueArray()
{
    checkForArray();
}
