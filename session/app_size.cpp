// The active terminal laid out for the session's window, and the banner.
#include "session/app_size.h"

#include <string>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tn5250_ctrl.h"
#include "session/app_settings.h"
#include "session/app_tn3270.h"
#include "session/platform_paths.h"
#include "src/lib/pgl/pgl_window.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

int pixels(app_s *app, int points)
{
    double scale = app->retina_scale > 0 ? app->retina_scale : 1.0;
    return static_cast<int>(points * scale);
}

void repaintBlockMode(app_s *app)
{
    winsetrepaint(app->window, nullptr);
    if (app->block)
        stdiopaint(app->block, nullptr, nullptr);
}

void layout3270(app_s *app)
{
    te3270 *block = app->te3270_context;
    if (!block)
        return;
    // Screen updates wait until the text-cell window has its new size, so
    // nothing is drawn with the old geometry into the new frame buffer.
    uint8_t suspended = block->suspended;
    block->suspended = 1;
    initscr(block, 1);
    fws_autosize(block, 0, 1, nullptr, 0, nullptr, nullptr);
    sizewnd(block, 0, 0);
    block->suspended = suspended;
    repaintBlockMode(app);
}

void layout5250(app_s *app)
{
    if (!app->ctrl5250)
        return;
    int width = app->view_width > 0 ? app->view_width : app->window_width;
    int height = app->view_height > 0 ? app->view_height : app->window_height;
    app->ctrl5250->OnSize(0, pixels(app, width), pixels(app, height));
    repaintBlockMode(app);
}

void layoutCharacter(app_s *app)
{
    te_s *te = app->te;
    if (!te)
        return;
    int rows = te->rows, cols = te->cols;
    app_layout_character_terminal(app);
    vidcurtype(te, te->curtype, 0);
    vidsync(te);
    sbreset(te);
    if (te->vextend && (te->rows != rows || te->cols != cols)) {
        // The rows and columns follow the window: they are the session's
        // size from now on, and the host is told of them.
        app->rows = te->rows;
        app->cols = te->cols;
        app_update_remote_rows(app, te->rows, te->cols);
        app_emulator_size_changed(app, te->rows, te->cols);
    }
    // The frame buffer was made anew for the new size and holds nothing: the
    // whole screen is drawn, also when the host is told of a new size, since
    // a host redraws only what it thinks changed (a shell at its prompt
    // redraws nothing, not even the background).
    vredraw(te);
    winsetrepaint(app->window, nullptr);
}

}  // namespace

void app_layout_character_terminal(app_s *app)
{
    te_s *te = app ? app->te : nullptr;
    if (!te)
        return;
    int width = app->view_width > 0 ? app->view_width : app->window_width;
    int height = app->view_height > 0 ? app->view_height : app->window_height;
    int pixelWidth = EmClamp(pixels(app, width), 1, 0xFFFF);
    int pixelHeight = EmClamp(pixels(app, height), 1, 0xFFFF);
    te->winsize = static_cast<int>((static_cast<unsigned>(pixelHeight) << 16) | static_cast<unsigned>(pixelWidth));
    if (te->vextend && te->fontsize > 0)
        vidResizeFonts(te, te->fontsize, te->fontsize + te->fontsize / 2);
    vidcalc(te, 0);
}

void app_layout_for_window(app_s *app)
{
    if (!app)
        return;
    switch (app->family) {
    case APP_FAMILY_3270: layout3270(app); break;
    case APP_FAMILY_5250: layout5250(app); break;
    default: layoutCharacter(app); break;
    }
}

void app_banner_out(app_s *app, const char *text)
{
    te_s *te = app ? app->te : nullptr;
    if (!te || !text)
        return;
    for (const char *p = text; *p; ++p)
        TEemout(te, static_cast<unsigned char>(*p));
    ttflush(te);
    vidsync(te);
}

void app_draw_banner(app_s *app)
{
    if (!app)
        return;
    std::string banner = app_get_banner_line();
    if (app->family == APP_FAMILY_3270 && app->te3270_context) {
        te3270 *block = app->te3270_context;
        // The block-mode screen places text by position, not by line ends.
        std::string text = banner;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        app_TN3270_WriteToEmulator(app, 1, block->ScreenRows - 2, 1, text.c_str());
        InvalidateScreen(block);
        RefreshScreen(block);
        return;
    }
    if (app->family == APP_FAMILY_5250 && app->ctrl5250) {
        app->ctrl5250->Display(banner.c_str());
        return;
    }
    te_s *te = app->te;
    if (!te)
        return;
    vclear(te);
    std::string text;
    for (int i = 0; i < te->rows - 4; ++i)
        text += "\r\n";
    text += banner;
    text += "\r\n";
    app_banner_out(app, text.c_str());
}
