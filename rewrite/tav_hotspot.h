// TavHotspot: a hook laid over a region of the screen by a rewrite item; a
// press inside the region calls the hook. The engine keeps them in the order
// they were laid and drops them at the start of every matching pass.
#pragma once

#include "rewrite/tav_hook.h"
#include "rewrite/tav_location.h"

class TavHotspot {
public:
    TavHotspot(const TavHook &hook, const TavLocation &location) : m_hook(hook), m_location(location) {}

    TavHook hook() const { return m_hook; }
    TavLocation location() const { return m_location; }

private:
    TavHook m_hook;
    TavLocation m_location;
};
