#include "session/app_overlay_procs.h"

#include <memory>

#include "rewrite/tav_screen.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_vo_window.h"
#include "session/app_engine.h"
#include "session/app_session.h"
#include "support/trace.h"
#include "terminal/overlay.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

voWindow *overlayRoot(app_s *session)
{
    return session && app_te(session) ? app_te(session)->overlay : nullptr;
}

TavJSValue overlayValues(const TavJSValue &callValue)
{
    const TavJSValue args = callValue["args"];
    return args.isNull() ? callValue : args;
}

// Overlays change only what the screen shows: the root composes the windows
// and the screen is drawn again from its own cells.
void redrawOverlays(app_s *session)
{
    overlayRoot(session)->redraw();
    vredraw(app_te(session));
}

}  // namespace

voWindow *_app_overlay_by_id(app_s *session, const std::string &id)
{
    voWindow *root = overlayRoot(session);
    if (!root || id.empty())
        return nullptr;
    return root->findByID(id);
}

int app_proc_show_overlay(app_s *session, void *, const TavJSValue &callValue)
{
    voWindow *root = overlayRoot(session);
    if (!root)
        return -1;
    const TavJSValue values = overlayValues(callValue);
    const std::string id = values["id"].stringValue();
    if (id.empty())
        return -2;
    voWindow *window = root->findByID(id);
    // A new window hangs itself into the tree, which owns it; one that found
    // no tree through the session's calls is hung under the root here, so it
    // is never left unowned.
    if (!window) {
        window = new TavVoWindow(session, values);
        if (!window->parent())
            root->_addChild(window);
    }
    if (auto *described = dynamic_cast<TavVoWindow *>(window))
        described->setOverlayValues(values);
    window->setVisible(true);
    redrawOverlays(session);
    return 0;
}

int app_proc_hide_overlay(app_s *session, void *, const TavJSValue &callValue)
{
    voWindow *window = _app_overlay_by_id(session, overlayValues(callValue)["id"].stringValue());
    if (!window)
        return -3;
    window->setVisible(false);
    redrawOverlays(session);
    return 0;
}

int app_proc_set_overlay(app_s *session, void *, const TavJSValue &callValue)
{
    const TavJSValue values = overlayValues(callValue);
    voWindow *window = _app_overlay_by_id(session, values["id"].stringValue());
    if (!window)
        return -3;
    if (auto *described = dynamic_cast<TavVoWindow *>(window))
        described->setOverlayValues(values);
    redrawOverlays(session);
    return 0;
}

int app_proc_terminal_rewrite(app_s *session, void *callerContext, const TavJSValue &callValue)
{
    TavScreens *engine = session ? session->screens : nullptr;
    if (!engine || !callerContext)
        return 0;
    // The caller context is whatever called the hook (a screen, a barcode
    // match, nothing): only a screen of the session's engine is taken for
    // one.
    for (const std::unique_ptr<TavScreen> &screen : engine->screens()) {
        if (screen.get() != callerContext)
            continue;
        screen->rewrite(callValue["args"]["rewrite"], callValue["itemGroups"]);
        return 0;
    }
    TE_Trace(TRACE_MACROS, "%s: not called by a screen, nothing written\n", "app_proc_terminal_rewrite");
    return 0;
}
