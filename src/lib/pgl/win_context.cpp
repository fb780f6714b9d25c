// Window-layer contexts, window binding, frame-buffer sizing and repaint.
#include "src/lib/pgl/pgl_objects.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "graphics/clipping.h"
#include "graphics/devopen.h"
#include "graphics/regions.h"
#include "graphics/screen.h"
#include "src/lib/pgl/pgl_objects.h"
#include "src/lib/pgl/pgl_view.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/escaped_strings.h"
#include "support/trace.h"

pgl_application_state pgl_application = {};

namespace {

int g_argc = 0;
char **g_argv = nullptr;
// QApplication keeps a reference to the count, so it must outlive it.
int g_app_argc = 0;
char *g_default_argv[] = {const_cast<char *>("zel"), nullptr};
TavApplication *g_application = nullptr;

// A frame larger than this on either side is not a window but a bad size; the
// product also keeps the frame's byte count far below 2^31.
constexpr int kMaxFrameSide = 16384;

const pgl_services *g_services = nullptr;
const pgl_toolkit *g_toolkit = nullptr;
const pgl_gui_hooks *g_gui = nullptr;

void freeImage(pgl_s *pgl)
{
    if (pgl->image && g_gui && g_gui->free_image)
        g_gui->free_image(pgl->image);
    pgl->image = nullptr;
}

void unwatchFrame(pgl_s *pgl)
{
    if (pgl->frame && g_toolkit && g_toolkit->unwatch)
        g_toolkit->unwatch(pgl);
}

void watchFrame(pgl_s *pgl)
{
    if (pgl->frame && g_toolkit && g_toolkit->watch)
        g_toolkit->watch(pgl);
}

const pgl_services &services(const pgl_s *pgl)
{
    static const pgl_services none{};
    return pgl && pgl->services ? *pgl->services : none;
}

}  // namespace

void winsetargs(int argc, char **argv)
{
    g_argc = argc;
    g_argv = argv;
}

int tavDeviceLength(int length, double scale)
{
    return static_cast<int>(std::floor(static_cast<double>(length) * scale + 0.5));
}

void winsetservices(const pgl_services *services)
{
    g_services = services;
}

void winsettoolkit(const pgl_toolkit *toolkit)
{
    g_toolkit = toolkit;
}

void winsetguihooks(const pgl_gui_hooks *hooks)
{
    g_gui = hooks;
}

const pgl_gui_hooks *winguihooks()
{
    return g_gui;
}

pgl_s *winheadless(app_s *app)
{
    if (!g_application && g_toolkit && g_toolkit->start) {
        g_app_argc = g_argv ? g_argc : 1;
        g_application = g_toolkit->start(g_app_argc, g_argv ? g_argv : g_default_argv);
    }
    auto *pgl = static_cast<pgl_s *>(std::calloc(1, sizeof(pgl_s)));
    if (!pgl)
        return nullptr;
    pgl->app = app;
    pgl->application = g_application;
    pgl->services = g_services;
    return pgl;
}

void winopen(pgl_s *pgl, QWidget *frame, int width, int height)
{
    if (!pgl)
        return;
    const pgl_services &session = services(pgl);
    if (!frame && session.create_frame)
        frame = session.create_frame(pgl->app, width, height);
    if (session.use_frame)
        session.use_frame(pgl->app, frame);
    if (!pgl->hwnd) {
        pgl->hwnd = static_cast<pgltagHWND *>(std::calloc(1, sizeof(pgltagHWND)));
        if (pgl->hwnd) {
            pgl->hwnd->dc_pgl = pgl;
            pgl->hwnd->wnd_pgl = pgl;
        }
    }
    pgl->view = session.get_widget ? session.get_widget(pgl->app) : nullptr;
    // A view made before the session recorded its context still paints this one.
    if (pgl->view && !pgl->view->context)
        pgl->view->context = pgl;
    if (pgl->frame != frame) {
        unwatchFrame(pgl);
        pgl->frame = frame;
        watchFrame(pgl);
    }
    // A view laid out in its main window has sized the frame buffer to the
    // room it shows; the size asked for stands for a window without one.
    // Opening another frame here would only be replaced at the first show.
    if (pgl->view && pgl->screen)
        return;
    winsetsize(pgl, width, height);
}

void winsetsize(pgl_s *pgl, int width, int height)
{
    if (!pgl)
        return;
    // A view shrunk to nothing still gets a frame of one pixel, so the engine
    // and the image always have memory to point at.
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    if (width > kMaxFrameSide || height > kMaxFrameSide) {
        TE_Trace(TRACE_ERRORS, "winsetsize: %dx%d is beyond the largest frame, kept %dx%d\n", width, height,
                 pgl->screen ? pgl->screen->xres : 0, pgl->screen ? pgl->screen->yres : 0);
        return;
    }
    ZQDEVICE *old = pgl->screen;
    if (old && old->fb_width == width && old->fb_height == height)
        return;

    int keep_w = scrdev.xres, keep_h = scrdev.yres;
    scrdev.xres = scrdev.fb_width = width;
    scrdev.yres = scrdev.fb_height = height;
    scrdev.pixel_type = ZQPF_TRUECOLOR8888;
    // The new screen is opened before the old one is closed: when memory runs
    // out the window keeps the frame it has.
    ZQDEVICE *psd = GdOpenScreen();
    if (!psd) {
        scrdev.xres = scrdev.fb_width = keep_w;
        scrdev.yres = scrdev.fb_height = keep_h;
        TE_Trace(TRACE_ERRORS, "winsetsize: no memory for a %dx%d frame\n", width, height);
        return;
    }
    TE_Trace(TRACE_WINDOW, "winsetsize: frame %dx%d opened for window %p\n", width, height, static_cast<void *>(pgl));
    QImage *image = g_gui && g_gui->make_image ? g_gui->make_image(psd->addr, width, height, psd->pitch) : nullptr;
    if (old)
        GdCloseScreen(old);
    // The new frame has no highlight on it to take off.
    winforgethighlights(pgl);
    freeImage(pgl);
    pgl->image = image;
    pgl->screen = psd;
    // The new screen starts with the engine's default background; the window
    // must not believe it still has its old one, or setting that colour again
    // would be skipped and the engine keep the default.
    pgl->bg_color = GdDrawingState(psd).background_rgb;
    // Text is drawn without a background; the PGL text calls fill it first.
    GdSetScreenUseBackground(psd, 0);
}

void winresize(pgl_s *pgl, int width, int height)
{
    if (!pgl || pgl->shown)
        return;
    if (pgl->frame && pgl->view && pgl->screen && g_toolkit && g_toolkit->show) {
        // The main window is sized and shown; its view then reports the room
        // it has (without the menu bar, tab bar and scroll bar) and the frame
        // buffer follows that. Sizing the frame to the whole window first
        // would open, lay out and draw a frame that the show replaces. The
        // view lays the terminal out once more after the settings, at its
        // show or now for a window already on screen.
        pgl->view->settled();
        g_toolkit->show(pgl->frame, width, height);
        pgl->shown = 1;
        return;
    }
    float scale = pgl->view ? pgl->view->scaleFactor() : 1.0f;
    winsetsize(pgl, tavDeviceLength(width, scale), tavDeviceLength(height, scale));
    if (services(pgl).onresize)
        services(pgl).onresize(pgl->app, width, height, 1);
    if (pgl->frame && g_toolkit && g_toolkit->show)
        g_toolkit->show(pgl->frame, width, height);
    pgl->shown = 1;
}

void winsettitle(pgl_s *pgl, const char *title)
{
    if (pgl && pgl->frame && g_toolkit && g_toolkit->set_title)
        g_toolkit->set_title(pgl->frame, title ? title : "");
}

pgltagHWND *wingethwnd(pgl_s *pgl)
{
    return pgl ? pgl->hwnd : nullptr;
}

void wingetclientrect(pgl_s *pgl, int *x, int *y, int *width, int *height)
{
    int px = 0, py = 0, pw = 0, ph = 0;
    if (pgl) {
        if (pgl->frame && g_toolkit && g_toolkit->position)
            g_toolkit->position(pgl->frame, &px, &py);
        // The window's own frame, not the size last written into the template
        // by whichever window was opened last.
        if (pgl->screen) {
            pw = pgl->screen->xres;
            ph = pgl->screen->yres;
        }
    }
    if (x)
        *x = px;
    if (y)
        *y = py;
    if (width)
        *width = pw;
    if (height)
        *height = ph;
}

void winfreepgl(pgl_s *pgl)
{
    if (!pgl)
        return;
    // A closing window lets go of the objects still selected into it, so a
    // font, brush or pen deleted while selected is freed now instead of leaked.
    pgl_releaseobjects(pgl->hwnd);
    winforgetposted(pgl);
    if (pgl_application.font_window == pgl->hwnd)
        pgl_application.font_window = nullptr;
    unwatchFrame(pgl);
    freeImage(pgl);
    winforgethighlights(pgl);
    if (pgl->screen) {
        GdCloseScreen(pgl->screen);
        pgl->screen = nullptr;
    }
    if (pgl_application.current_te == pgl->hwnd)
        pgl_application.current_te = nullptr;
    if (pgl_application.caret_owner == pgl->hwnd)
        pgl_application.caret_owner = nullptr;
    if (pgl->view && pgl->view->context == pgl)
        pgl->view->context = nullptr;
    std::free(pgl->hwnd);
    std::free(pgl);
}

int winmainloop(pgl_s *)
{
    return g_toolkit && g_toolkit->mainloop ? g_toolkit->mainloop() : 0;
}

void winsetrepaint(pgl_s *pgl, const ZQRECT *rect)
{
    if (!pgl || !pgl->screen)
        return;
    if (!pgl->view)
        return;
    if (rect) {
        ZQRECT r{pgl_clamp_coordinate(rect->left), pgl_clamp_coordinate(rect->top), pgl_clamp_coordinate(rect->right),
                 pgl_clamp_coordinate(rect->bottom)};
        rect = &r;
        int w = rect->right - rect->left, h = rect->bottom - rect->top;
        // An empty or inverted rectangle changed nothing; passed on, a width of
        // 0 would stand for the whole frame width.
        if (w <= 0 || h <= 0)
            return;
        fb_update(pgl->screen, rect->left, rect->top, w, h);
        ZQRECT widget_rect = *rect;
        pgl->view->downscaleRect(&widget_rect);
        pgl->view->repaintArea(&widget_rect);
    } else {
        fb_update(pgl->screen, 0, 0, 0, 0);
        pgl->view->repaintArea(nullptr);
    }
    pgl->repaint_requested = 1;
}

void winsetupdate(pgl_s *pgl, int x, int y, int width, int height)
{
    if (!pgl || !pgl->screen)
        return;
    fb_update(pgl->screen, pgl_clamp_coordinate(x), pgl_clamp_coordinate(y), pgl_clamp_coordinate(width),
              pgl_clamp_coordinate(height));
}

void winpaint(pgl_s *pgl, int whole)
{
    if (!pgl || !pgl->screen)
        return;
    ZQDEVICE *psd = pgl->screen;
    ZQREGION *region = GdUpdateRegion(psd);
    if (pgl->view && pgl->image) {
        if (whole) {
            pgl->view->blit(0, 0, pgl->image, 0, 0, psd->xres, psd->yres);
        } else if (region && region->count > 0) {
            // The region may reach beyond the frame (a caller's rectangle is not
            // clipped on the way in); only the frame is painted.
            int left = std::max(0, region->extents.left);
            int top = std::max(0, region->extents.top);
            int right = std::min(psd->xres, region->extents.right);
            int bottom = std::min(psd->yres, region->extents.bottom);
            if (right > left && bottom > top)
                pgl->view->blit(left, top, pgl->image, left, top, right - left, bottom - top);
        }
    }
    if (region)
        GdSetRectRegion(region, 0, 0, 0, 0);
}

void winbeginpaint(pgl_s *) {}

void winendpaint(pgl_s *) {}

void winontimer(pgl_s *pgl)
{
    if (pgl && services(pgl).ontimer)
        services(pgl).ontimer(pgl->app);
}

uint32_t wingettickcount()
{
    // Milliseconds of the monotonic clock, as Qt's elapsed timers count them.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void winmessagebeep()
{
    if (g_toolkit && g_toolkit->beep)
        g_toolkit->beep();
}

void winshowfatalerror(pgl_s *pgl, int code, const char *message)
{
    if (g_toolkit && g_toolkit->fatal_error)
        g_toolkit->fatal_error(pgl, code, message);
    else
        winwarn(pgl, message);
}

bool winshowyesno(pgl_s *pgl, const char *title, const char *message)
{
    return g_toolkit && g_toolkit->yes_no && g_toolkit->yes_no(pgl, title, message);
}

void winshowwarning(pgl_s *pgl, const char *title, const char *message)
{
    if (g_toolkit && g_toolkit->warning)
        g_toolkit->warning(pgl, title, message);
    else
        winwarn(pgl, message);
}

char *wingetentry(pgl_s *pgl, const char *title, int password, const char *message, const char *save_text, int *flags)
{
    if (g_toolkit && g_toolkit->entry)
        return g_toolkit->entry(pgl, title, password, message, save_text, flags);
    if (flags)
        *flags = 0;
    return nullptr;
}

int winwarn(pgl_s *pgl, const char *message)
{
    // Standard error may be the terminal the program was started from: a
    // host's escape sequence in the message must not command it.
    int written = std::fprintf(stderr, "%s\n", visibleText(message, kVisibleLineBreaks).c_str());
    // Standard error alone reached nobody at a desktop. Only a window's
    // warning: the fall-backs of the other boxes (no toolkit, no window)
    // come here too.
    if (pgl && g_toolkit && g_toolkit->warning_shown)
        g_toolkit->warning_shown(pgl, kWinWarnTitle, message);
    return written;
}

char *wingetcopytext(pgl_s *pgl)
{
    return g_toolkit && g_toolkit->copy_text ? g_toolkit->copy_text(pgl) : nullptr;
}

// Each screen keeps its own colours, background mode, clip and update region:
// there is nothing to load when another window is drawn into.
void pgl_contextswap(pgl_s *) {}

uint32_t winsetcurcolor(pgl_s *pgl, uint32_t color)
{
    uint32_t previous = pgl->cur_color;
    pgl->cur_color = color;
    return previous;
}

uint32_t wingetcurcolor(pgl_s *pgl)
{
    return pgl ? pgl->cur_color : 0;
}

int wincaretdrawn(pgl_s *pgl)
{
    return pgl ? pgl->caret_drawn : 0;
}

int wincaretinfo(pgl_s *pgl, int *x, int *y, int *width, int *height)
{
    if (!pgl)
        return 0;
    if (x)
        *x = pgl->caret_x;
    if (y)
        *y = pgl->caret_y;
    if (width)
        *width = pgl->caret_width;
    if (height)
        *height = pgl->caret_height;
    return pgl->caret_height;
}

void windrawcaret(pgl_s *pgl)
{
    if (!pgl)
        return;
    ZQRECT r{pgl->caret_x, pgl->caret_y, pgl->caret_x + pgl->caret_width, pgl->caret_y + pgl->caret_height};
    winsetrepaint(pgl, &r);
}

void winsetfocushwnd(void *, pgltagHWND *hwnd)
{
    pgl_application.current_te = hwnd;
    pgl_application.caret_owner = hwnd;
}
