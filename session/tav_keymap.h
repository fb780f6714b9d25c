// A session's JSON keymap: key codes bound to hooks, procedures or text. A new
// keymap binds nothing, and every key goes on to the emulation.
#pragma once

class TavKeymap {
public:
    TavKeymap() = default;
    TavKeymap(const TavKeymap &) = delete;
    TavKeymap &operator=(const TavKeymap &) = delete;
    ~TavKeymap() = default;
};
