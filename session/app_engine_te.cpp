// The character terminal behind the session's engine interface.
#include <cstring>

#include "rewrite/screen_host.h"
#include "session/app_colors.h"
#include "session/app_engine.h"
#include "session/app_keys.h"
#include "session/app_print.h"
#include "session/app_screens.h"
#include "session/app_session.h"
#include "session/app_settings.h"
#include "session/app_size.h"
#include "session/settings_vocabulary.h"
#include "session/terminal_services.h"
#include "src/lib/pgl/pgl_window.h"
#include "terminal/te.h"
#include "terminal/te_host.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// The colour byte of a background and foreground number pair of the
// character terminal's 16-entry palette.
int colourPair(int bg, int fg)
{
    return static_cast<int>(((bg - 1LL) & 0xF) * 16 + ((fg - 1LL) & 0xF));
}

// The colour byte of a pair the settings map an attribute combination to,
// its foreground legible on its background: a colour the configuration
// gives (bold yellow on white, say) that would vanish into the background
// takes the nearest palette entry that stands out from it. Only the
// configuration's pairs: colours a host selects are drawn as sent, and the
// settings keep the numbers chosen.
int legiblePair(const te_s *te, int bg, int fg)
{
    const int pair = colourPair(bg, fg);
    return (pair & 0xF0) | app_legible_entry(te->rgbmap, kAppCharPaletteSize, pair & 0xF, pair >> 4);
}

// The colour byte each attribute combination is drawn in, as the terminal
// resolves it when a cell is written.
struct ColourMap {
    uint64_t colour[TE_MAPENTRIES];
};

ColourMap inUseColours(te_s *te)
{
    ColourMap map;
    for (int i = 0; i < TE_MAPENTRIES; ++i)
        map.colour[i] = EmGetInuseColor(te, static_cast<chattr>(i) << 20);
    return map;
}

// A cell keeps the colour byte it was written in. Cells still in the old
// colours of their attribute combination take the new ones, so text already
// on the screen shows in the colours now set; a host colour that happens to
// equal the old one follows too. A cell the host gave only a foreground of
// its own (ESC[31m) stands on the old background as well: it keeps its
// foreground and takes the new background, or its row would show stripes of
// the old one. True when any cell changed.
bool recolourScreen(te_s *te, const ColourMap &before, const ColourMap &after)
{
    bool any = false;
    for (int row = 0; row < te->rows; ++row) {
        for (int col = 0; col < te->cols; ++col) {
            const chattr cell = get_vscreen(te, col, row);
            const int combination = chattr_combination(cell);
            const uint64_t was = before.colour[combination], now = after.colour[combination];
            if (!cell || was == now)
                continue;
            uint64_t colour = cell & CA_COLOR;
            if (colour == was)
                colour = now;
            else if ((colour & CA_BG) == (was & CA_BG))
                colour = (colour & CA_FG) | (now & CA_BG);
            else
                continue;
            if (colour == (cell & CA_COLOR))
                continue;
            set_vscreen(te, col, row, (cell & ~static_cast<chattr>(CA_COLOR)) | colour);
            any = true;
        }
    }
    return any;
}

class CharacterEngine final : public app_engine {
public:
    explicit CharacterEngine(app_s *app) : app_engine(app)
    {
        te_host host = app_terminal_host(app);
        te_ = TECreate(&host, wingethwnd(app->window));
        if (te_)
            te_->session = app;
    }

    ~CharacterEngine() override
    {
        // Nothing reaches the terminal through the session while it goes.
        te_s *te = te_;
        te_ = nullptr;
        if (!te)
            return;
        te->session = nullptr;
        TEDestroy(te);
    }

    te_s *terminal() const { return te_; }

    int family() const override { return APP_FAMILY_CHARACTER; }
    bool takes_records() const override { return false; }

    void feed(const unsigned char *data, long count, bool) override
    {
        te_s *te = te_;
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
        te_s *te = te_;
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
        te_s *te = te_;
        if (!te)
            return;
        int rows = te->rows, cols = te->cols;
        app_layout_character_terminal(app_);
        // The shape in force, not the remembered one: a cursor the host
        // turned off stays off through a resize.
        vidcurtype(te, te->curshape, 0);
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
        // The live screen is shown again, with rows held back of the new
        // size: the scroll bar shows that now, or its end would stop short
        // of the live screen until the host writes again.
        app_update_scrollbar(app_);
    }

    void blink() override
    {
        if (app_->window)
            handle_blink(app_->window);
    }

    void paint() override
    {
        if (te_)
            vredraw(te_);
    }

    void clear() override
    {
        if (!te_)
            return;
        vclear(te_);
        vredraw(te_);
    }

    void banner(const std::string &line) override
    {
        te_s *te = te_;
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
        if (te_)
            tav_terminal_screen_size(te_, columns, rows);
    }

    void cell_size(int *width, int *height) const override
    {
        // A normal row's cells: `cellw` is the width of the row being drawn.
        *width = te_ ? te_->basecellw : 0;
        *height = te_ ? te_->cellh : 0;
    }

    void cell_place(int column, int row, int *x, int *y) const override
    {
        *x = te_ ? te_->xorigin + column * vidRowCellWidth(te_, row) : 0;
        *y = te_ ? te_->yorigin + row * te_->cellh : 0;
    }

    void cursor(int *column, int *row) const override
    {
        *column = te_ ? te_->ccol : 0;
        *row = te_ ? te_->crow : 0;
    }

    uint32_t cell_char(int column, int row) const override { return te_ ? get_vscreen_unicode(te_, column, row) : 0; }

    int selectable_rows() const override { return te_ ? te_->rows + (te_->statrows ? 1 : 0) : 0; }

    int row_columns(int row) const override
    {
        if (!te_)
            return 0;
        // As the screen draws a double-width row: its first half alone.
        bool wide = row >= 0 && row < TE_MAXROWS && (te_->lattr[row] & 0x3f);
        return wide ? te_->cols / 2 : te_->cols;
    }

    uint64_t cell_attr(int column, int row) const override
    {
        return te_ ? tav_terminal_cell_attr(te_, column, row) : 0;
    }

    std::string screen_hash() const override { return std::string(); }

    bool selection(int rect[4]) const override
    {
        rect[0] = rect[1] = rect[2] = rect[3] = -1;
        if (!te_)
            return false;
        VidGetSelectionCharRect(te_, rect);
        return rect[0] != -1;
    }

    void print_rows() override
    {
        te_s *te = te_;
        if (!te)
            return;
        for (int row = 0; row < te->rows; ++row) {
            if (chattr *cells = get_vscreen_ptr(te, row))
                app_print_addline_chattr(app_, cells, te->cols);
        }
    }

    void set_emulation(int index) override
    {
        te_s *te = te_;
        if (!te || index < 0 || index >= terminal_count)
            return;
        TESetEmulation(te, terminals[index]);
        fitAfterReset(te);
    }

    void reset_for_new_host() override
    {
        te_s *te = te_;
        if (!te)
            return;
        TEResetForNewHost(te);
        fitAfterReset(te);
    }

    void set_backspace_deletes(bool on) override
    {
        if (te_)
            te_->bsdel = on;
    }

    // The keypad mode is the character terminal's own.
    void connection_settings_applied() override
    {
        if (te_)
            te_->kpmode = 0;
    }

    void settings_applied() override
    {
        te_s *te = te_;
        if (!te)
            return;
        vidcurtype(te, te->curshape, 0);
        vidsync(te);
        vredraw(te);
    }

    void follow_window() override
    {
        te_s *te = te_;
        if (!te)
            return;
        app_layout_character_terminal(app_);
        app_->rows = te->rows;
        app_->cols = te->cols;
    }

    void take_settings_size() override
    {
        app_onresize(app_, app_->view_width > 0 ? app_->view_width : app_->window_width,
                     app_->view_height > 0 ? app_->view_height : app_->window_height, 1);
        // Laid out for a window before: the font is scaled to it again.
        te_s *te = te_;
        if (te && te->winsize)
            vidcalc(te, 0);
    }

    bool resize_screen(int rows, int cols) override
    {
        te_s *te = te_;
        if (!te)
            return true;
        sbreset(te);
        int wantCols = te->col132 ? TE_MAXCOLS : cols;
        if (te->rows == rows && te->cols == wantCols) {
            // The live screen is shown again: so is the scroll bar's end.
            app_update_scrollbar(app_);
            return false;
        }
        // The new cells are blank in the emulation's own colours, not in
        // whatever attribute the host left in force.
        chattr saved = te->attr;
        te->attr = EmGetDefaultAttr(te);
        vsetsize(te, rows + te->statrows, wantCols, 1);
        te->attr = saved;
        // With fixed rows and columns the font fills the window: the new
        // rows (Extend turned off, other "lines") are fitted to it now, not
        // at the window's next resize.
        if (!te->vextend && te->winsize)
            vidcalc(te, 0);
        vredraw(te);
        vidcurtype(te, te->curshape, 0);
        vidsync(te);
        te->top = 0;
        te->bottom = te->rows - 1;
        app_update_scrollbar(app_);
        return true;
    }

    void set_host_codepage(const char *path, const char *name) override
    {
        if (te_)
            TESetEmOutCP(te_, path, name);
    }

    // Only the character terminal has input, display and alternate tables.
    void set_screen_codepages(const char *path, const char *name) override
    {
        app_setemincp(app_, path, name);
        app_setvidcp(app_, path, name);
        app_setaltcp(app_, path, name, 1);
        app_setaltcp(app_, path, name, 2);
    }

    bool set_palette_entry(int entry, uint32_t colour) override
    {
        if (entry >= kAppCharPaletteSize || !te_)
            return false;
        te_->rgbmap[entry] = colour | kAppOpaque;
        return true;
    }

    void apply_palette() override { PhysSetColor(te_, te_->physcolors); }

    bool set_colors(int fg, int bg, TavDict *dict) override
    {
        te_s *te = te_;
        if (!te)
            return false;
        bool changed = false;
        const ColourMap before = inUseColours(te);
        if (te->colorset[0] != fg || te->colorset[TE_COLORSETTINGS] != bg)
            changed = true;
        for (int i = 0; i < TE_COLORSETTINGS; ++i) {
            te->colorset[i] = fg;
            te->colorset[TE_COLORSETTINGS + i] = bg;
        }
        for (int i = 0; i < TE_COLORSETTINGS; ++i) {
            if (fg && bg)
                EmMapColor(te, numattr[i], legiblePair(te, bg, fg), 1);
            else if (i != 5)
                EmMapColor(te, numattr[i], -1, 1);
        }
        if (te->npages > 1) {
            for (int i = 0; i < TE_NPAGES; ++i)
                if (te->pages[i])
                    te->pages[i]->attr = EmGetDefaultAttr(te);
        }
        // Bold without a colour of its own is drawn as normal text: in the
        // configured pair, else in the map's own colours.
        int bold = settings_int(dict, "colorfg4");
        if (bold <= 0 && fg && bg)
            bold = fg;
        EmMapColor(te, numattr[4], bold || bg ? legiblePair(te, bg, bold) : colourPair(0, 0), 1);
        app_palette_entry(te->rgbmap, kAppCharPaletteSize, settings_int(dict, "CursorColor"), "CursorColor",
                          &app_->cursor_color);
        if (recolourScreen(te, before, inUseColours(te)))
            vredraw(te);
        return changed;
    }

    // Only the character terminal has blank cells in default colours to clear.
    void colors_changed(bool clear_screen) override
    {
        if (!clear_screen || !te_)
            return;
        // The blank cells take the new default colours.
        vclear(te_);
        vredraw(te_);
    }

    void local_echo(const unsigned char *bytes, int count) override
    {
        te_s *te = te_;
        if (!te || !te->localecho)
            return;
        for (int i = 0; i < count; ++i)
            ttyout(te, bytes[i]);
        vidsync(te);
    }

    bool bell_silenced() const override { return te_ && te_->silencebel; }
    bool view_draws_caret() const override
    {
        // A screen scrolled back has no caret, nor one whose host turned the
        // cursor off: the window layer's blink and focus changes show the
        // caret again whatever the terminal asked, so the view asks here.
        return !app_->caret_suppressed && !(te_ && (te_->sbview || !te_->cursoron));
    }
    bool has_scrollback() const override { return true; }

private:
    // The reset scales the font to the window; with "vextend" the font
    // keeps its size and the rows and columns follow the window instead.
    void fitAfterReset(te_s *te)
    {
        if (te->vextend) {
            app_layout_character_terminal(app_);
            app_->rows = te->rows;
            app_->cols = te->cols;
        } else if (te->winsize) {
            vidcalc(te, 0);
        }
    }

    te_s *te_ = nullptr;  // owned
};

}  // namespace

app_engine *app_engine_create_te(app_s *app)
{
    return new CharacterEngine(app);
}

te_s *app_te(const app_s *app)
{
    const app_engine *engine = app ? app->engines[APP_FAMILY_CHARACTER] : nullptr;
    return engine ? static_cast<const CharacterEngine *>(engine)->terminal() : nullptr;
}
