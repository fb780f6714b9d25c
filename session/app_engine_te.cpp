// The character terminal behind the session's engine interface.
#include <cstring>

#include "rewrite/screen_host.h"
#include "session/app_engine.h"
#include "session/app_keys.h"
#include "session/app_print.h"
#include "session/app_screens.h"
#include "session/app_session.h"
#include "session/app_settings.h"
#include "session/app_size.h"
#include "src/lib/pgl/pgl_window.h"
#include "terminal/te.h"
#include "terminal/te_host.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

class CharacterEngine final : public app_engine {
public:
    explicit CharacterEngine(app_s *app) : app_engine(app) {}

    int family() const override { return APP_FAMILY_CHARACTER; }
    bool takes_records() const override { return false; }

    void feed(const unsigned char *data, long count, bool) override
    {
        te_s *te = app_->te;
        if (!te)
            return;
        for (long i = 0; i < count; ++i) {
            int byte = data[i];
            if (byte == te->ansbtrig && te->answerback && *te->answerback) {
                // The terminal keeps the text with its escapes already resolved.
                bcomout(te, te->answerback, static_cast<int>(std::strlen(te->answerback)));
                continue;
            }
            ttyout(te, byte);
        }
    }

    void flush_host_data(long total) override
    {
        te_s *te = app_->te;
        if (!app_->widget || !te)
            return;
        if (total > 0 || app_->force_screen_processing)
            app_screen_process(app_, static_cast<int>(total));
        ttflush(te);
        vidsync(te);
    }

    void after_host_data(long total, bool) override
    {
        if (total > 0)
            app_update_scrollbar(app_);
    }

    void key(uint32_t key) override { app_key_character(app_, key); }

    void layout() override
    {
        te_s *te = app_->te;
        if (!te)
            return;
        int rows = te->rows, cols = te->cols;
        app_layout_character_terminal(app_);
        vidcurtype(te, te->curtype, 0);
        vidsync(te);
        sbreset(te);
        if (te->vextend && (te->rows != rows || te->cols != cols)) {
            // The rows and columns follow the window: they are the session's
            // size from now on, and the host is told of them.
            app_->rows = te->rows;
            app_->cols = te->cols;
            app_update_remote_rows(app_, te->rows, te->cols);
            app_emulator_size_changed(app_, te->rows, te->cols);
        }
        // The frame buffer was made anew for the new size and holds nothing:
        // the whole screen is drawn, also when the host is told of a new
        // size, since a host redraws only what it thinks changed (a shell at
        // its prompt redraws nothing, not even the background).
        vredraw(te);
        winsetrepaint(app_->window, nullptr);
    }

    void blink() override
    {
        if (app_->window)
            handle_blink(app_->window);
    }

    void paint() override
    {
        if (app_->te)
            vredraw(app_->te);
    }

    void clear() override
    {
        if (!app_->te)
            return;
        vclear(app_->te);
        vredraw(app_->te);
    }

    void banner(const std::string &line) override
    {
        te_s *te = app_->te;
        if (!te)
            return;
        vclear(te);
        std::string text;
        for (int i = 0; i < te->rows - 4; ++i)
            text += "\r\n";
        text += line;
        text += "\r\n";
        app_banner_out(app_, text.c_str());
    }

    void screen_size(int *columns, int *rows) const override
    {
        *columns = *rows = 0;
        if (app_->te)
            tav_terminal_screen_size(app_->te, columns, rows);
    }

    void cell_size(int *width, int *height) const override
    {
        *width = app_->te ? app_->te->cellw : 0;
        *height = app_->te ? app_->te->cellh : 0;
    }

    void cursor(int *column, int *row) const override
    {
        *column = app_->te ? app_->te->ccol : 0;
        *row = app_->te ? app_->te->crow : 0;
    }

    uint32_t cell_char(int column, int row) const override
    {
        return app_->te ? get_vscreen_unicode(app_->te, column, row) : 0;
    }

    uint64_t cell_attr(int column, int row) const override
    {
        return app_->te ? tav_terminal_cell_attr(app_->te, column, row) : 0;
    }

    std::string screen_hash() const override { return std::string(); }

    bool selection(int rect[4]) const override
    {
        rect[0] = rect[1] = rect[2] = rect[3] = -1;
        if (!app_->te)
            return false;
        VidGetSelectionCharRect(app_->te, rect);
        return rect[0] != -1;
    }

    void print_rows() override
    {
        te_s *te = app_->te;
        if (!te)
            return;
        for (int row = 0; row < te->rows; ++row) {
            if (chattr *cells = get_vscreen_ptr(te, row))
                app_print_addline_chattr(app_, cells, te->cols);
        }
    }

    bool bell_silenced() const override { return app_->te && app_->te->silencebel; }
    bool view_draws_caret() const override
    {
        // A screen scrolled back has no caret.
        return !app_->caret_suppressed && !(app_->te && app_->te->sbview);
    }
    bool has_scrollback() const override { return true; }
};

}  // namespace

app_engine *app_engine_create_te(app_s *app)
{
    return new CharacterEngine(app);
}
