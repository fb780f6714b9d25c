// Window messages and scrolling: the paint request (message 15) that draws a
// window's invalid area through its session's paint handler, now or from the
// event loop, and the scroll that moves a window's pixels and leaves what it
// uncovers to be painted.
#include <algorithm>
#include <vector>

#include "graphics/regions.h"
#include "graphics/screen.h"
#include "src/lib/pgl/pgl.h"
#include "src/lib/pgl/pgl_drawing.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

constexpr unsigned kPaintMessage = 15;

// Contexts with a paint request waiting for the event loop; a context freed
// first leaves the list (winforgetposted), so the request never reaches it.
std::vector<pgl_s *> g_posted;

pgl_s *windowContext(pgltagHWND *window)
{
    return window ? window->wnd_pgl : nullptr;
}

ZQRECT frameRect(const pgl_s *pgl)
{
    return pgl->screen ? ZQRECT{0, 0, pgl->screen->xres, pgl->screen->yres} : ZQRECT{0, 0, 0, 0};
}

ZQRECT clipped(const ZQRECT &r, const ZQRECT &to)
{
    ZQRECT out{std::max(r.left, to.left), std::max(r.top, to.top), std::min(r.right, to.right),
               std::min(r.bottom, to.bottom)};
    if (out.right <= out.left || out.bottom <= out.top)
        out = ZQRECT{0, 0, 0, 0};
    return out;
}

bool empty(const ZQRECT &r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

void drainPosted()
{
    std::vector<pgl_s *> waiting;
    waiting.swap(g_posted);
    for (pgl_s *pgl : waiting) {
        pgl->paint_posted = 0;
        winsendpaint(pgl);
    }
}

}  // namespace

void wininvalidate(pgl_s *pgl, const ZQRECT *rect)
{
    if (!pgl || !pgl->screen)
        return;
    ZQRECT area = frameRect(pgl);
    if (rect)
        area = clipped(ZQRECT{pgl_clamp_coordinate(rect->left), pgl_clamp_coordinate(rect->top),
                              pgl_clamp_coordinate(rect->right), pgl_clamp_coordinate(rect->bottom)},
                       area);
    if (empty(area))
        return;
    if (!pgl->invalid_set) {
        pgl->invalid = area;
        pgl->invalid_set = 1;
    } else {
        pgl->invalid.left = std::min(pgl->invalid.left, area.left);
        pgl->invalid.top = std::min(pgl->invalid.top, area.top);
        pgl->invalid.right = std::max(pgl->invalid.right, area.right);
        pgl->invalid.bottom = std::max(pgl->invalid.bottom, area.bottom);
    }
}

long winsendpaint(pgl_s *pgl)
{
    if (!pgl || !pgl->invalid_set || !pgl->services || !pgl->services->onpaint)
        return 0;
    pgl->services->onpaint(pgl->app);
    // The handler's PGL_EndPaint validates; a handler that painted nothing
    // still leaves nothing invalid, as a paint message always does.
    pgl->invalid_set = 0;
    return 0;
}

int winpostpaint(pgl_s *pgl)
{
    // Without an application object there is no loop to run the request.
    const pgl_gui_hooks *gui = winguihooks();
    if (!pgl || !gui || !gui->has_loop || !gui->post || !gui->has_loop())
        return 0;
    if (!pgl->paint_posted) {
        pgl->paint_posted = 1;
        if (g_posted.empty())
            gui->post(drainPosted);
        g_posted.push_back(pgl);
    }
    return 1;
}

void winforgetposted(pgl_s *pgl)
{
    g_posted.erase(std::remove(g_posted.begin(), g_posted.end(), pgl), g_posted.end());
}

long PGL_SendMessage(pgltagHWND *window, unsigned message, uintptr_t, intptr_t)
{
    if (message != kPaintMessage)
        return 0;
    return winsendpaint(windowContext(window));
}

int PGL_PostMessage(pgltagHWND *window, unsigned message, uintptr_t, intptr_t)
{
    if (message != kPaintMessage)
        return 0;
    return winpostpaint(windowContext(window));
}

int PGL_ScrollWindow(pgltagHWND *window, int dx, int dy, const pgltagRECT *rect, const pgltagRECT *clip)
{
    pgl_s *pgl = windowContext(window);
    if (!pgl || !pgl->screen)
        return 0;
    ZQRECT area = frameRect(pgl);
    if (rect)
        area = clipped(pgl_to_zqrect(*rect), area);
    if (clip)
        area = clipped(area, pgl_to_zqrect(*clip));
    if (empty(area))
        return 1;
    dx = std::clamp(dx, -(area.right - area.left), area.right - area.left);
    dy = std::clamp(dy, -(area.bottom - area.top), area.bottom - area.top);
    winscroll(pgl, dx, dy, area.left, area.top, area.right - area.left, area.bottom - area.top);
    // What the move uncovered is invalid: the strip it came from.
    auto invalidate = [pgl](int left, int top, int right, int bottom) {
        const ZQRECT strip{left, top, right, bottom};
        wininvalidate(pgl, &strip);
    };
    if (dy > 0)
        invalidate(area.left, area.top, area.right, area.top + dy);
    else if (dy < 0)
        invalidate(area.left, area.bottom + dy, area.right, area.bottom);
    if (dx > 0)
        invalidate(area.left, area.top, area.left + dx, area.bottom);
    else if (dx < 0)
        invalidate(area.right + dx, area.top, area.right, area.bottom);
    return 1;
}
