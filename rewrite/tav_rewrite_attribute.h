// TavRewriteAttribute: a selection of cell attributes (colours and flags) as
// masks over the 64-bit cell word. It answers whether a cell has every
// attribute named and applies the named attributes to a cell.
#pragma once

#include <cstdint>

#include "rewrite/tav_rewrite_base.h"

class TavRewriteAttribute : public TavRewriteBase {
public:
    TavRewriteAttribute() = default;

    // defaultCell gives the colours "DEFAULT" stands for. True when value
    // is an object.
    bool initialize(const TavJSValue &value) { return initialize(value, 0); }
    bool initialize(const TavJSValue &value, uint64_t defaultCell);

    bool isValid() const { return m_valid; }
    bool isUndefined() const { return !m_valid; }
    uint64_t chattrValue() const { return m_value; }
    int foregroundIndex() const { return m_foreground; }
    int backgroundIndex() const { return m_background; }

    // Every flag named true set, every flag named false clear, each colour
    // given equal to the cell's; attributes not named do not matter.
    bool matchesChattr(uint64_t cell) const;
    // Named-off bits and given colour fields cleared, then named-on bits and
    // colours set; the rest of the cell kept.
    uint64_t setChattr(uint64_t cell) const { return (cell & m_keep) | m_value; }

    // Index of a colour name (case ignored), −1 when it is not one.
    static int colorValue(const char *name);

protected:
    // Reads the flags of value.
    virtual void _initialize(const TavJSValue &value);

private:
    bool m_valid = false;
    uint64_t m_keep = ~0ull;  // bits a setChattr keeps
    uint64_t m_named = 0;     // bits whose state the selection decides
    uint64_t m_value = 0;
    int m_foreground = -1;
    int m_background = -1;
};
