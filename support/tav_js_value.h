// TavJSValue: a handle holding one counted reference to a JSON value. Copies
// share the value, so a change made through one handle is seen through all of
// them. Dotted paths (a.b.3.c) read, store and remove values deep inside a
// document; all-digit segments index arrays. Main thread only.
#pragma once

#include "support/js_value.h"

#include <string>
#include <string_view>
#include <vector>

class TavJSValue {
public:
    TavJSValue();
    TavJSValue(const TavJSValue &other);
    TavJSValue(bool flag);
    TavJSValue(int number);
    TavJSValue(const char *text);
    TavJSValue(const std::string &text);
    TavJSValue(js_value_s *value);
    TavJSValue &operator=(const TavJSValue &other);
    virtual ~TavJSValue();

    bool isNull() const;
    bool isBool() const;
    bool isString() const;
    bool isArray() const;
    bool isObject() const;

    int intValue() const;
    // As intValue, but a number past the int range (kept as a float) stands
    // at the nearest end of it rather than reading as whatever a cast makes
    // of it; NaN is 0.
    int saturatedIntValue() const;
    bool boolValue() const;
    const char *stringValue() const;
    TavJSValue operator[](const char *name) const;
    TavJSValue operator[](const std::string &name) const;
    TavJSValue operator[](int index) const;
    int count() const;
    std::vector<std::string> keys() const;
    std::vector<TavJSValue> vector() const;

    void checkForArray();
    void checkForObject();
    bool add(const TavJSValue &element);
    void add(const char *name, const TavJSValue &value);
    void add(const std::string &name, const TavJSValue &value);
    void addBool(const char *name, bool flag);
    bool setAt(int index, const TavJSValue &value);
    bool removeElement(int index);
    void removeElement(const char *name);
    void removeElement(const std::string &name);
    void setString(const char *text);
    void setString(const std::string &text);

    std::string jsonString() const;
    bool loadString(const char *text);
    bool loadString(const std::string &text);
    // max_bytes above 0 refuses a larger file (see json_read_file).
    bool loadFile(const char *path, long long max_bytes = 0);
    bool loadFile(const std::string &path, long long max_bytes = 0);
    std::string errorString() const;
    TavJSValue deepCopy() const;

    TavJSValue getWithPath(const std::string &path) const;
    TavJSValue setWithPath(const std::string &path, TavJSValue value);
    bool removeWithPath(const std::string &path);

    // The record held (borrowed), for code that works on the plain records.
    js_value_s *value() const { return m_value; }

private:
    // True when no byte before the first '.' is anything but a digit (so also
    // for the empty text): the segment that follows a new container is an index.
    static bool _isArrayName(std::string_view text);
    TavJSValue _parseDot(const std::string &path) const;
    TavJSValue _parseDotAndFill(const std::string &path, const TavJSValue &value);
    bool _parseDotAndRemove(const std::string &path);
    void hold(js_value_s *value);

    js_value_s *m_value;
};

class TavJSValueObject : public TavJSValue {
public:
    TavJSValueObject();
};

class TavJSValueArray : public TavJSValue {
public:
    TavJSValueArray();
};
