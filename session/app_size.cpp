// The active terminal laid out for the session's window, and the banner.
#include "session/app_size.h"

#include <string>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tn5250_ctrl.h"
#include "session/app_engine.h"
#include "session/app_settings.h"
#include "session/app_tn3270.h"
#include "session/platform_paths.h"
#include "src/lib/pgl/pgl_window.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// A scale of zero or less counts as 1.0, and the cast drops the fraction: 101 points at 1.5 give
// 151 pixels.
int pixels(app_s *app, int points)
{
    double scale = app->retina_scale > 0 ? app->retina_scale : 1.0;
    return static_cast<int>(points * scale);
}

}  // namespace

void app_layout_character_terminal(app_s *app)
{
    te_s *te = app ? app_te(app) : nullptr;
    if (!te)
        return;
    // Width and height fall back to the window's size separately, each while its view value is
    // still 0.
    int width = app->view_width > 0 ? app->view_width : app->window_width;
    int height = app->view_height > 0 ? app->view_height : app->window_height;
    int pixelWidth = EmClamp(pixels(app, width), 1, 0xFFFF);
    int pixelHeight = EmClamp(pixels(app, height), 1, 0xFFFF);
    // Height goes in the upper 16 bits, width in the lower: 768 by 600 gives 600 * 65536 + 768 =
    // 39322368. The clamps above keep either from spilling into the other.
    te->winsize = static_cast<int>((static_cast<unsigned>(pixelHeight) << 16) | static_cast<unsigned>(pixelWidth));
    // With integer division, a font size of 13 passes 13 and 19.
    if (te->vextend && te->fontsize > 0)
        vidResizeFonts(te, te->fontsize, te->fontsize + te->fontsize / 2);
    vidcalc(te, 0);
}

void app_layout_for_window(app_s *app)
{
    if (!app)
        return;
    app_engine_of(app).layout();
}

void app_banner_out(app_s *app, const char *text)
{
    te_s *te = app ? app_te(app) : nullptr;
    if (!te || !text)
        return;
    // Without the cast, bytes from 0x80 up would turn negative where char is signed.
    for (const char *p = text; *p; ++p)
        TEemout(te, static_cast<unsigned char>(*p));
    ttflush(te);
    vidsync(te);
}

void app_draw_banner(app_s *app)
{
    if (!app)
        return;
    app_engine_of(app).banner(app_get_banner_line());
}
