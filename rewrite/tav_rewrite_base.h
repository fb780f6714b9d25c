// The root of every object a rewrite document describes: a description text
// and the JSON form the object writes itself back as.
#pragma once

#include <string>

#include "support/tav_js_value.h"

class TavRewriteBase {
public:
    // Objects made in code, before any document names them.
    TavRewriteBase();
    // Reads "description"; the empty text when it is missing, not a string,
    // or the value is not an object.
    explicit TavRewriteBase(const TavJSValue &value);
    TavRewriteBase(const TavRewriteBase &other) = default;
    TavRewriteBase &operator=(const TavRewriteBase &other) = default;
    // Virtual so that an object deleted through the base pointer frees the
    // members of its own class too.
    virtual ~TavRewriteBase() = default;

    // The object as JSON; the base writes only its description.
    virtual TavJSValue jsonValue();
    // Adds the "description" member to the given object.
    virtual void jsonValue(TavJSValue &object);

    std::string description() const { return m_description; }

protected:
    // Re-reads "description" from value.
    void _initialize(const TavJSValue &value);

    std::string m_description;
};
