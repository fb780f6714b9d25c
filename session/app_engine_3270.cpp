// The 3270 terminal behind the session's engine interface.
#include <cstdio>
#include <cstring>
#include <string>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "session/app_colors.h"
#include "session/app_engine_block.h"
#include "session/app_keys.h"
#include "session/app_screens.h"
#include "session/app_session.h"
#include "session/app_settings.h"
#include "session/app_tn3270.h"
#include "session/settings_vocabulary.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

class Engine3270 final : public BlockEngine {
public:
    explicit Engine3270(app_s *app) : BlockEngine(app)
    {
        ctx_ = TE3270Init(nullptr, wingethwnd(app->window));
        if (ctx_) {
            ctx_->owner = app;
            ctx_->host = host_table();
        }
    }

    ~Engine3270() override
    {
        te3270 *ctx = ctx_;
        ctx_ = nullptr;
        TE3270Destroy(ctx);
    }

    te3270 *context() const { return ctx_; }

    int family() const override { return APP_FAMILY_3270; }

    void feed(const unsigned char *data, long count, bool record_end) override
    {
        te3270 *block = ctx_;
        if (!block)
            return;
        block->RecordComplete = record_end ? 1 : 0;
        int sent = 0;
        if (emu_output(block, 1, data, static_cast<int>(count), nullptr, &sent))
            app_TN3270_tx_send_attempt(app_, 0);
    }

    bool processes_at_record_end() const override { return true; }

    void flush_host_data(long) override {}

    void after_host_data(long total, bool process_due) override
    {
        te3270 *block = ctx_;
        if (!block)
            return;
        InvalidateScreen(block);
        RefreshScreen(block);
        if (process_due || app_->force_screen_processing) {
            app_screen_process(app_, static_cast<int>(total));
            emu_flush_char_queue(block);
        }
    }

    void new_connection() override { emu_new_connection(ctx_); }

    void key(uint32_t key) override { app_key_3270(app_, key); }

    void layout() override
    {
        te3270 *block = ctx_;
        if (!block)
            return;
        // Screen updates wait until the text-cell window has its new size,
        // so nothing is drawn with the old geometry into the new frame buffer.
        uint8_t suspended = block->suspended;
        block->suspended = 1;
        // The screen keeps the size the host's last Erase/Write or Erase/Write
        // Alternate gave it: taken from the model again, a default-size screen
        // on a larger model would stand at the bottom of the model's rows,
        // and the engine would take addresses past the screen the host wrote.
        initscr(block, 0);
        fws_autosize(block, 0, 1, nullptr, 0, nullptr, nullptr);
        sizewnd(block, 0, 0);
        block->suspended = suspended;
        winsetrepaint(app_->window, nullptr);
        stdiopaint(block, nullptr, nullptr);
    }

    void paint() override
    {
        if (ctx_)
            stdiopaint(ctx_, nullptr, nullptr);
    }

    void clear() override
    {
        te3270 *block = ctx_;
        if (!block)
            return;
        Clear3270(block);
        InvalidateScreen(block);
        RefreshScreen(block);
    }

    void banner(const std::string &line) override
    {
        te3270 *block = ctx_;
        if (!block)
            return;
        // The block-mode screen places text by position, not by line ends.
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        app_TN3270_WriteToEmulator(app_, 1, block->ScreenRows - 2, 1, text.c_str());
        InvalidateScreen(block);
        RefreshScreen(block);
    }

    void press_cell(int column, int row) override
    {
        te3270 *block = ctx_;
        if (!block)
            return;
        if (block->ScreenCols > 0 && row < block->ScreenRows && column < block->ScreenCols)
            block->CursorAddress = row * block->ScreenCols + column;
        block->suspended = 0;
        RefreshScreen(block);
    }

    std::string screen_hash() const override
    {
        const char *hash = ctx_ ? ScreenHash(ctx_) : nullptr;
        return hash ? hash : "";
    }

    void set_emulation(int) override
    {
        te3270 *ctx = ctx_;
        if (!ctx)
            return;
        TE_Trace(TRACE_INTERNAL, "%s:   Setting emode to %d\n", "app_set_emulation", ctx->ModelNumber);
        emu_changeto(ctx, ctx->ModelNumber);
    }

    void apply_model(TavDict *dict, bool connected) override
    {
        te3270 *ctx = ctx_;
        if (!ctx)
            return;
        // The model and the extended attributes make the terminal name the
        // host was told; another model would also draw the host's screens
        // in a geometry it never agreed to.
        if (!connected) {
            int index = settings_int(dict, "em3270idx");
            if (index >= 0 && index <= 3)
                ctx->ModelNumber = index + 1;
            else
                TE_Trace(TRACE_ERRORS, "em3270idx %d is no 3270 model (0..3); the model is left\n", index);
            ctx->ExtendedAttributes = settings_int(dict, "TE3270EnExAtt");
        }
        dict->setStringForKey("ibmterminalname", get_ttype(ctx, ctx->ModelNumber, ctx->ExtendedAttributes));
        ctx->UnderlineFields = settings_int(dict, "underlineFields") != 0;
        ctx->NumericOverride = settings_int(dict, "NumericOverride");
        ctx->SpecialRingBell = settings_int(dict, "SpecialRingBell");
        app_set_emulation(app_, app_->emulate);
    }

    // A 3270 screen's size is its model's: no window size goes to the host.
    bool reports_window_size() const override { return false; }

    void set_host_codepage(const char *path, const char *name) override
    {
        app_setemoutcp_ibm(app_, path ? path : "", name ? name : "");
    }

    bool set_palette_entry(int entry, uint32_t colour) override
    {
        if (ctx_)
            ctx_->RGBMap[entry] = colour | kAppOpaque;
        return false;
    }

    // The 3270 base colours ("3270colfg0".."3270colfg3", else the character
    // colour numbers they replaced) and the background.
    bool set_colors(int, int bg, TavDict *dict) override
    {
        te3270 *ctx = ctx_;
        if (!ctx)
            return false;
        bool changed = false;
        int base[4];
        if (dict->charValueForKey("3270colfg0") || dict->charValueForKey("3270colfg1") ||
            dict->charValueForKey("3270colfg2") || dict->charValueForKey("3270colfg3")) {
            for (int i = 0; i < 4; ++i) {
                char key[32];
                std::snprintf(key, sizeof key, "3270colfg%d", i);
                base[i] = settings_int(dict, key);
            }
        } else {
            base[0] = settings_int(dict, "colorfg6");
            base[1] = settings_int(dict, "colorfg5");
            base[2] = settings_int(dict, "colorfg8");
            base[3] = settings_int(dict, "colorfg7");
        }
        // No field kind or host colour is drawn in the background's colour or
        // close to it: the shared "colorbg0" of a configuration made for
        // another class (white) would hide the base colours that suit a dark
        // screen. The settings keep the colours chosen.
        auto legible = [&](uint32_t colour) { return app_legible_colour(colour, ctx->bg_color); };
        auto store = [&](uint32_t *slot, uint32_t colour) {
            if (*slot != colour)
                changed = true;
            *slot = colour;
        };
        auto setSlot = [&](uint32_t *slot, int number, const char *what, bool ink) {
            uint32_t colour;
            if (app_palette_entry(ctx->RGBMap, kAppBlockPaletteSize, number, what, &colour))
                store(slot, ink ? legible(colour) : colour);
        };
        setSlot(&ctx->bg_color, bg, "the 3270 background", false);
        setSlot(&ctx->ws_color, bg, "the 3270 background", false);
        for (uint32_t &slot : ctx->BGColors)
            setSlot(&slot, bg, "the 3270 background", false);
        for (int i = 0; i < 4; ++i)
            setSlot(&ctx->FGColors[i], base[i], "a 3270 base colour", true);
        // The host's colours (and the unformatted screen's) are the engine's
        // own: taken from its table each time, so a later dark background
        // gets them back.
        for (int i = 4; i < 13; ++i)
            store(&ctx->FGColors[i], legible(ulDefFGColors[i]));
        app_palette_entry(ctx->RGBMap, kAppBlockPaletteSize, settings_int(dict, "CursorColor"), "CursorColor",
                          &app_->cursor_color);
        return changed;
    }

    // The 3270 window's own colours changed: it is painted whole.
    void colors_changed(bool) override
    {
        te3270 *ctx = ctx_;
        if (!ctx)
            return;
        ctx->ws_color = ctx->BGColors[0];
        InvalidateScreen(ctx);
        RefreshScreen(ctx);
        // A repaint draws only the cells it changed; the window's own
        // colours changed too, so the whole window is painted again.
        update_screen_now(ctx);
    }

    // "preventOverrun" is a 3270 setting: only its fields are checked.
    bool checks_overrun() const override { return ctx_ != nullptr; }

    bool text_fits(const char *text) const override
    {
        static const char *const kName = "app_will_string_fit";
        te3270 *te = ctx_;
        int count = 0;
        for (unsigned short code : TCSConvert(text, std::strlen(text)))
            if (code != '\n' && code != '\r' && code != '\t')
                ++count;
        int start = te->CursorAddress;
        TE_Trace(TRACE_KEYBOARD, "%s: Checking string [%s] at address %d for fit\n", kName, text, start);
        bool fits = true;
        for (int i = 0; i < count && fits; ++i) {
            int address = start + i;
            if (address < 0 || address >= te->BufferSize || IsFieldAttribute(te, address) ||
                (FieldAttributes(te, address) & 0x20))
                fits = false;
        }
        TE_Trace(TRACE_KEYBOARD, "%s: returning %s\n", kName, fits ? "true" : "false");
        return fits;
    }

protected:
    te3270 *window() const override { return ctx_; }
    void paint_status() override { _paintStatus(ctx_); }

private:
    te3270 *ctx_ = nullptr;  // owned
};

}  // namespace

app_engine *app_engine_create_3270(app_s *app)
{
    return new Engine3270(app);
}

te3270 *app_3270(const app_s *app)
{
    const app_engine *engine = app ? app->engines[APP_FAMILY_3270] : nullptr;
    return engine ? static_cast<const Engine3270 *>(engine)->context() : nullptr;
}
