// TavVoWindow: an overlay window that rules and key bindings describe in
// JSON: its place, colours, title, text, child windows and the "onTouch"
// hooks a press on it runs. It hangs in the overlay tree of the session's
// character terminal, which owns it from then on.
#pragma once

#include "rewrite/tav_hook.h"
#include "support/tav_js_value.h"
#include "terminal/overlay.h"

#include <string>
#include <vector>

struct app_s;

class TavVoWindow : public voWindow {
public:
    // A window with the values applied; it hangs under its "parent" (the
    // terminal's root window when none is named or the name is unknown).
    TavVoWindow(app_s *app, const TavJSValue &value);
    ~TavVoWindow() override;
    TavVoWindow(const TavVoWindow &) = delete;
    TavVoWindow &operator=(const TavVoWindow &) = delete;

    voWindow *findByID(const std::string &id) override;

    // Applies an overlay object; neither shows nor redraws the window (a
    // colour change redraws it). Returns the window.
    TavVoWindow *setOverlayValues(const TavJSValue &value);
    // Calls every "onTouch" hook in order.
    void runOnTouch();

    size_t hookCount() const { return m_hooks.size(); }
    app_s *app() const { return m_app; }

private:
    // A child window described by one element of "children".
    TavVoWindow(app_s *app, const TavJSValue &value, TavVoWindow *parent);

    void _addHookObject(const TavJSValue &object);
    void _freeHookList();
    void _attach(const std::string &parentId);
    void _setRect(const TavJSValue &rect);
    void _applyChildren(const TavJSValue &children);

    std::vector<TavHook> m_hooks;
    app_s *m_app;
};
