#include "support/tav_dict.h"

#include "support/byte_strings.h"

#include <climits>
#include <cstdio>
#include <vector>

namespace {

// Room for the entry list of the usual 32 KB store; a grown store gets a
// list buffer of its own size so that no entry is cut.
constexpr size_t kEntryListSize = 131072;
// A number is taken from at most this many bytes of the value (sign
// included); what does not fit an int saturates.
constexpr int kNumberBytes = 19;

int leadingNumber(const char *text)
{
    const char *p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    long long number = 0;
    // Beyond the int range the value only saturates, so stop growing there
    // (19 nines would not fit even in 64 bits).
    const long long ceiling = static_cast<long long>(INT_MAX) + 1;
    for (; ISdigit(static_cast<unsigned char>(*p)) && p - text < kNumberBytes; ++p) {
        if (number <= ceiling)
            number = number * 10 + (*p - '0');
    }
    if (negative)
        number = -number;
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

}  // namespace

TavDict::TavDict() : m_store(DictCreate(0))
{
    m_scratch[0] = '\0';
}

TavDict::TavDict(const TavDict *other) : m_store(other && other->m_store ? DictCopy(other->m_store) : nullptr)
{
    m_scratch[0] = '\0';
}

TavDict::TavDict(const char *path) : m_store(DictCreate(0))
{
    m_scratch[0] = '\0';
    if (m_store && !DictReadFile(m_store, path)) {
        DictClose(m_store);
        m_store = nullptr;
    }
}

TavDict::~TavDict()
{
    DictClose(m_store);
    m_scratch[0] = '\0';
}

bool TavDict::saveDict(const char *path)
{
    return m_store && DictWriteFile(m_store, path);
}

int TavDict::intValueForKey(const char *key, int defaultValue)
{
    if (!m_store)
        return 0;
    if (!key)
        return defaultValue;  // a null key would ask the store for its entry list
    // 19 digits and the terminator.
    char number[kNumberBytes + 1];
    if (DictGetValue(m_store, nullptr, key, "0", number, sizeof number) == 0)
        return defaultValue;
    return leadingNumber(number);
}

bool TavDict::boolValueForKey(const char *key, bool defaultValue)
{
    if (!m_store)
        return false;
    return intValueForKey(key, defaultValue ? 1 : 0) != 0;
}

const char *TavDict::charValueForKey(const char *key)
{
    m_scratch[0] = '\0';
    if (!m_store || !key)
        return nullptr;
    if (DictGetValue(m_store, nullptr, key, "", m_scratch, kScratchSize) == 0)
        return nullptr;
    return m_scratch;
}

std::string TavDict::stringValueForKey(const char *key, const char *defaultValue)
{
    const char *value = charValueForKey(key);
    std::string result = value ? value : (defaultValue ? defaultValue : "");
    m_scratch[0] = '\0';
    return result;
}

std::map<std::string, std::string> TavDict::getMap()
{
    std::map<std::string, std::string> entries;
    if (!m_store)
        return entries;
    size_t size = kEntryListSize;
    if (DictTextLength(m_store) + 2u > size)
        size = DictTextLength(m_store) + 2u;
    std::vector<char> list(size);
    int length = DictGetValue(m_store, nullptr, nullptr, nullptr, list.data(), static_cast<int>(size));
    const char *p = list.data();
    const char *end = p + length;
    while (p < end && *p) {
        const char *entry = p;
        while (p < end && *p)
            ++p;
        const char *entryEnd = p;
        ++p;  // the entry's zero byte
        const char *sign = entry;
        while (sign < entryEnd && *sign != '=')
            ++sign;
        if (sign == entryEnd)
            continue;
        std::string key;
        for (const char *k = entry; k < sign; ++k) {
            if (*k != ' ')
                key.push_back(*k);
        }
        if (key.empty())
            continue;
        entries[key] = std::string(sign + 1, entryEnd);
    }
    return entries;
}

bool TavDict::setStringForKey(const char *key, const char *value)
{
    return m_store && DictSetValue(m_store, nullptr, key, value);
}

bool TavDict::setStringForKey(const std::string &key, const std::string &value)
{
    return setStringForKey(key.c_str(), value.c_str());
}

void TavDict::setIntForKey(const char *key, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    setStringForKey(key, text);
}

bool TavDict::setBoolForKey(const char *key, bool value)
{
    return setStringForKey(key, value ? "1" : "0");
}
