// The 3270 terminal behind the session's engine interface.
#include <string>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "session/app_engine_block.h"
#include "session/app_keys.h"
#include "session/app_screens.h"
#include "session/app_session.h"
#include "session/app_tn3270.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/trace.h"

namespace {

class Engine3270 final : public BlockEngine {
public:
    explicit Engine3270(app_s *app) : BlockEngine(app) {}

    int family() const override { return APP_FAMILY_3270; }

    void feed(const unsigned char *data, long count, bool record_end) override
    {
        te3270 *block = app_->te3270_context;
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
        te3270 *block = app_->te3270_context;
        if (!block)
            return;
        InvalidateScreen(block);
        RefreshScreen(block);
        if (process_due || app_->force_screen_processing) {
            app_screen_process(app_, static_cast<int>(total));
            emu_flush_char_queue(block);
        }
    }

    void key(uint32_t key) override { app_key_3270(app_, key); }

    void layout() override
    {
        te3270 *block = app_->te3270_context;
        if (!block)
            return;
        // Screen updates wait until the text-cell window has its new size,
        // so nothing is drawn with the old geometry into the new frame buffer.
        uint8_t suspended = block->suspended;
        block->suspended = 1;
        initscr(block, 1);
        fws_autosize(block, 0, 1, nullptr, 0, nullptr, nullptr);
        sizewnd(block, 0, 0);
        block->suspended = suspended;
        winsetrepaint(app_->window, nullptr);
        stdiopaint(block, nullptr, nullptr);
    }

    void paint() override
    {
        if (app_->te3270_context)
            stdiopaint(app_->te3270_context, nullptr, nullptr);
    }

    void clear() override
    {
        te3270 *block = app_->te3270_context;
        if (!block)
            return;
        Clear3270(block);
        InvalidateScreen(block);
        RefreshScreen(block);
    }

    void banner(const std::string &line) override
    {
        te3270 *block = app_->te3270_context;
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
        te3270 *block = app_->te3270_context;
        if (!block)
            return;
        if (block->ScreenCols > 0 && row < block->ScreenRows && column < block->ScreenCols)
            block->CursorAddress = row * block->ScreenCols + column;
        block->suspended = 0;
        RefreshScreen(block);
    }

    std::string screen_hash() const override
    {
        const char *hash = app_->te3270_context ? ScreenHash(app_->te3270_context) : nullptr;
        return hash ? hash : "";
    }

protected:
    te3270 *window() const override { return app_->te3270_context; }
    void paint_status() override { _paintStatus(app_->te3270_context); }
};

}  // namespace

app_engine *app_engine_create_3270(app_s *app)
{
    return new Engine3270(app);
}
