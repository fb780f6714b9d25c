// Positions in the screen snapshot. TavScreenIndex counts 16-bit units;
// TavCharIndex counts bytes, which is how the regular-expression library
// reports positions in a UTF-16LE subject. Each converts into the other.
#pragma once

#include <cstdint>

class TavCharIndex;

class TavScreenIndex {
public:
    TavScreenIndex() = default;
    TavScreenIndex(int index) : m_index(index) {}
    TavScreenIndex(const TavCharIndex &bytes);

    TavCharIndex charIndex() const;
    operator int() const { return m_index; }

private:
    int32_t m_index = 0;
};

class TavCharIndex {
public:
    TavCharIndex() = default;
    TavCharIndex(int bytes) : m_bytes(bytes) {}
    TavCharIndex(const TavScreenIndex &index) : m_bytes(toBytes(index)) {}
    TavCharIndex &operator=(const TavScreenIndex &index)
    {
        m_bytes = toBytes(index);
        return *this;
    }

    // An odd byte offset falls to the unit that holds it.
    TavScreenIndex screenIndex() const { return TavScreenIndex(m_bytes >> 1); }
    int loc() const { return m_bytes; }
    operator int() const { return m_bytes; }

private:
    // Doubled in 64 bits and held at the 32-bit limits rather than wrapped,
    // so a far-off index never turns into a small or negative offset.
    static int32_t toBytes(const TavScreenIndex &index)
    {
        int64_t bytes = static_cast<int64_t>(static_cast<int>(index)) * 2;
        if (bytes > INT32_MAX)
            return INT32_MAX;
        if (bytes < INT32_MIN)
            return INT32_MIN;
        return static_cast<int32_t>(bytes);
    }

    int32_t m_bytes = 0;
};

inline TavScreenIndex::TavScreenIndex(const TavCharIndex &bytes) : m_index(bytes.screenIndex()) {}

inline TavCharIndex TavScreenIndex::charIndex() const
{
    return TavCharIndex(*this);
}
