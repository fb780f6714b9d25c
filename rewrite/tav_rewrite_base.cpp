/*
 * Reads the description of a rewrite object and writes it back as JSON.
 */
#include "rewrite/tav_rewrite_base.h"

TavRewriteBase::TavRewriteBase() : m_description("No Description") {}

TavRewriteBase::TavRewriteBase(const TavJSValue &value)
{
    _initialize(value);
}

void TavRewriteBase::_initialize(const TavJSValue &value)
{
    // Cleared first, so re-reading from a value without a description leaves empty text and not
    // the previous one.
    m_description.clear();
    if (!value.isObject())
        return;
    TavJSValue text = value["description"];
    if (text.isString() && text.stringValue())
        m_description = text.stringValue();
}

TavJSValue TavRewriteBase::jsonValue()
{
    TavJSValueObject object;
    jsonValue(object);
    return object;
}

void TavRewriteBase::jsonValue(TavJSValue &object)
{
    object.checkForObject();
    object.add("description", TavJSValue(m_description));
}
