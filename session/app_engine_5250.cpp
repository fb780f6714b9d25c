// The 5250 terminal behind the session's engine interface: its control holds
// the session record and the screen, and draws into its own context's
// text-cell window.
#include <string>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "session/app_colors.h"
#include "session/app_engine_block.h"
#include "session/app_keys.h"
#include "session/app_session.h"
#include "session/settings_vocabulary.h"
#include "src/lib/pgl/pgl.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

int pixels(app_s *app, int points)
{
    double scale = app->retina_scale > 0 ? app->retina_scale : 1.0;
    return static_cast<int>(points * scale);
}

// A colour number as a 0-based index, computed wide: a number read from a
// file may be any int, and INT_MIN - 1 does not exist.
int zeroBased(int number)
{
    return number > 0 ? number - 1 : -1;
}

class Engine5250 final : public BlockEngine {
public:
    explicit Engine5250(app_s *app) : BlockEngine(app)
    {
        window_ = TE5250Init(nullptr, wingethwnd(app->window));
        if (window_) {
            control_ = static_cast<CTe5250Ctrl *>(window_->owner);
            window_->owner = app;
            window_->host = host_table();
        }
    }

    ~Engine5250() override
    {
        // The control owns its own context.
        CTe5250Ctrl *control = control_;
        control_ = nullptr;
        window_ = nullptr;
        delete control;
    }

    CTe5250Ctrl *control() const { return control_; }
    te3270 *context() const { return window_; }

    int family() const override { return APP_FAMILY_5250; }

    void feed(const unsigned char *data, long count, bool record_end) override
    {
        if (control_)
            control_->GotData(data, static_cast<int>(count), record_end);
    }

    void flush_host_data(long) override {}
    // The records mark the cells they change: drawn once the read is done.
    void after_host_data(long, bool) override { drawChangedCells(); }

    // The control starts its session once the host is reached.
    void connected() override
    {
        if (control_)
            control_->OnConnect();
    }

    void key(uint32_t key) override
    {
        app_key_5250(app_, key);
        // A typed character marks its cell, as a record does.
        drawChangedCells();
    }

    void layout() override
    {
        if (!control_)
            return;
        int width = app_->view_width > 0 ? app_->view_width : app_->window_width;
        int height = app_->view_height > 0 ? app_->view_height : app_->window_height;
        // The font follows the window, as the 3270's does: with auto-sizing
        // on, the size handling and the screen sizing below fit it to the
        // room.
        if (window_ && !window_->autosize)
            fws_autosize(window_, 0, 1, nullptr, window_->scr_cols, nullptr, nullptr);
        control_->OnSize(0, pixels(app_, width), pixels(app_, height));
        // The screen is sized again for the window, as the 3270 layout does:
        // its font is fitted to the new room and every cell is marked, so the
        // paint below draws the screen and the status line in the new area,
        // not only at the next key or record.
        if (window_ && window_->text_buf)
            control_->ScrSize(window_->scr_rows, window_->scr_cols);
        // The whole window is painted: a part invalidated before, such as
        // the status line's old place, would otherwise bound the paint.
        if (window_ && window_->hwnd)
            PGL_InvalidateRect(window_->hwnd, nullptr, 1);
        winsetrepaint(app_->window, nullptr);
        if (window_)
            stdiopaint(window_, nullptr, nullptr);
    }

    // The control paints its screen as the host's records come.
    void paint() override {}

    void clear() override
    {
        if (control_)
            control_->Cls();
    }

    void banner(const std::string &line) override
    {
        if (control_)
            control_->Display(line.c_str());
    }

    void press_cell(int column, int row) override
    {
        CTe5250Ctrl *control = control_;
        te3270 *block = window();
        if (!control || !block)
            return;
        // The control counts rows from the bottom starting at 1 (its bottom
        // row), where the window starts at 0: the window's own row would put
        // the cursor one row below the click.
        CSesStruct *record = control->Session();
        int rows = record && record->m_CurSize.rows > 0 ? record->m_CurSize.rows : block->scr_rows;
        control->MoveCursor(column, rows - row);
    }

    std::string screen_hash() const override
    {
        const char *hash = control_ ? control_->ScreenHash() : nullptr;
        return hash ? hash : "";
    }

    void set_emulation(int) override
    {
        if (control_)
            TE_Trace(TRACE_INTERNAL, "%s:   Setting emode to %d\n", "app_set_emulation", control_->m_ModelIndex);
    }

    // The control counts emulation numbers from its model index, so an
    // index far outside its three models would overflow there.
    void apply_model(TavDict *dict, bool connected) override
    {
        CTe5250Ctrl *control = control_;
        if (!control)
            return;
        // The model is the terminal name the host was told and the screen
        // sizes its queries are answered with.
        if (!connected) {
            int index = settings_int(dict, "em5250idx");
            if (index >= 0 && index <= 2)
                control->m_ModelIndex = index;
            else
                TE_Trace(TRACE_ERRORS, "em5250idx %d is no 5250 model (0..2); the model is left\n", index);
        }
        control->SetFieldDots(settings_int(dict, "FieldDots") != 0);
        dict->setStringForKey("ibmterminalname", GetNameByIndex(control->m_ModelIndex));
    }

    void set_host_codepage(const char *path, const char *name) override
    {
        if (control_)
            control_->SetEmInCP(path ? path : "", (std::string(name ? name : "") + ".unicode").c_str());
    }

    bool set_palette_entry(int entry, uint32_t colour) override
    {
        if (control_)
            control_->SetRGBEntry(entry, colour);
        return false;
    }

    // The 5250 attributes' colours and the background; the control draws
    // with them from its next paint.
    bool set_colors(int, int bg, TavDict *dict) override
    {
        CTe5250Ctrl *control = control_;
        if (!control)
            return false;
        for (const AppColourKey5250 &a : kApp5250ColourKeys)
            control->SetFGColorWithColor(a.attribute, zeroBased(settings_int(dict, a.key)));
        control->SetBGColorWithColor(zeroBased(bg));
        // The control holds the 5250 palette the "RGBMap" entries went into.
        uint32_t palette[kAppBlockPaletteSize];
        for (int i = 0; i < kAppBlockPaletteSize; ++i)
            palette[i] = control->GetRGBEntry(i);
        keepLegible(palette);
        app_palette_entry(palette, kAppBlockPaletteSize, settings_int(dict, "CursorColor"), "CursorColor",
                          &app_->cursor_color);
        return false;
    }

protected:
    te3270 *window() const override { return window_; }
    void paint_status() override
    {
        if (control_)
            control_->_paintStatus();
        else
            _paintStatus(window_);
    }

private:
    // No attribute is drawn in its background's colour or close to it: the
    // shared "colorbg0" of a configuration made for another class (white)
    // would hide the classes' colours that suit a dark screen (white, green,
    // yellow). Such an attribute takes the nearest legible palette entry; the
    // settings keep the colours chosen, and the next apply starts again from
    // them.
    void keepLegible(const uint32_t *palette)
    {
        CTe5250Ctrl *control = control_;
        // Setting one attribute's colour drops the caret's colour class; it
        // stays the green class's.
        const uint32_t caretClass = window_ ? window_->FGColors[0] : 0;
        for (int code = 0x20; code < 0x3F; ++code) {
            // The non-display attributes (0x27, 0x2F, 0x37) hide their text.
            if ((code & 7) == 7)
                continue;
            const int fg = control->GetFGColor(code), bg = control->GetBGColor(code);
            const int entry = app_legible_entry(palette, kAppCharPaletteSize, fg, bg);
            if (entry != fg)
                control->SetFGColor(code, entry);
        }
        if (window_)
            window_->FGColors[0] = caretClass;
        keepStatusLegible();
    }

    // The status line tells why the keyboard is locked: its ink (the green
    // class's colour, in the window's own palette) stands out from its
    // background as the attributes' text does.
    void keepStatusLegible()
    {
        te3270 *window = window_;
        if (!window)
            return;
        const int entry = app_legible_entry_for(window->RGBMap, kAppCharPaletteSize, fws_status_foreground(window),
                                                fws_status_background(window));
        if (entry >= 0)
            window->FGColors[0] = static_cast<uint32_t>(entry);
    }

    // The render step: the cells records and keys marked are drawn, and the
    // view shows them.
    void drawChangedCells()
    {
        if (window_)
            just_update_screen_now(window_);
    }

    CTe5250Ctrl *control_ = nullptr;  // owned
    te3270 *window_ = nullptr;        // the control's
};

}  // namespace

app_engine *app_engine_create_5250(app_s *app)
{
    return new Engine5250(app);
}

CTe5250Ctrl *app_5250(const app_s *app)
{
    const app_engine *engine = app ? app->engines[APP_FAMILY_5250] : nullptr;
    return engine ? static_cast<const Engine5250 *>(engine)->control() : nullptr;
}

te3270 *app_5250_window(const app_s *app)
{
    const app_engine *engine = app ? app->engines[APP_FAMILY_5250] : nullptr;
    return engine ? static_cast<const Engine5250 *>(engine)->context() : nullptr;
}
