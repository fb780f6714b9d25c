// The engine's answers to the user's input: presses on hotspots and overlay
// windows, and scanned barcodes.
#include "rewrite/tav_screens.h"

#include <algorithm>

#include "rewrite/tav_barcode_match.h"
#include "rewrite/tav_session_calls.h"
#include "rewrite/tav_vo_window.h"
#include "support/trace.h"
#include "terminal/overlay.h"
#include "terminal/te.h"

bool TavScreens::testHotspots(int column, int row)
{
    if (!m_session)
        return false;
    te_s *te = tavSessionTerminal(m_session);
    if (!te)
        return false;
    if (te->overlay) {
        // The window on top takes the press alone: a hotspot under it is
        // hidden from the user.
        if (voWindow *window = te->overlay->hitTest(column - 1, row - 1)) {
            if (auto *touched = dynamic_cast<TavVoWindow *>(window))
                touched->runOnTouch();
            return true;
        }
    }
    // A copy: a hook may lay hotspots or run a pass that clears them.
    const std::vector<TavHotspot> hotspots = m_hotspots;
    bool fired = false;
    for (const TavHotspot &hotspot : hotspots) {
        const TavLocation location = hotspot.location();
        location.description();
        if (!location.contains(static_cast<int>(std::min<int64_t>(m_lineSize, INT32_MAX)), column, row))
            continue;
        hotspot.hook().call(m_session, this, TavJSValue());
        fired = true;
    }
    return fired;
}

bool TavScreens::runBarcodeMatches(app_s *session, const std::string &type, const std::string &value)
{
    if (m_armedBarcodeMatches.empty())
        return false;
    // A copy: a destination may run a pass, which arms others.
    const std::vector<TavBarcodeMatch *> armed = m_armedBarcodeMatches;
    bool any = false;
    for (TavBarcodeMatch *match : armed)
        any = match->runMatch(session, type, value) || any;
    return any;
}
