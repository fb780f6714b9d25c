// What every terminal behind the session shares, and the engine of a bare
// record.
#include "session/app_engine.h"

#include "session/app_session.h"
#include "support/utf8.h"

std::string app_engine::row_text(int row) const
{
    int columns = 0, rows = 0;
    screen_size(&columns, &rows);
    std::string text;
    if (row < 0 || row >= rows)
        return text;
    for (int column = 0; column < columns; ++column) {
        uint32_t ch = cell_char(column, row);
        // Cells never written and field attribute cells show as blanks.
        text += tavUnicodeToUTF8String(static_cast<int32_t>(ch < 0x20 ? 0x20 : ch));
    }
    return text;
}

namespace {

// A record the session core never made (tests and tools give it only its
// window): no screen, and nothing reaches a host.
class NoEngine final : public app_engine {
public:
    NoEngine() : app_engine(nullptr) {}
    int family() const override { return APP_FAMILY_CHARACTER; }
    bool takes_records() const override { return false; }
    void feed(const unsigned char *, long, bool) override {}
    void flush_host_data(long) override {}
    void after_host_data(long, bool) override {}
    void key(uint32_t) override {}
    void layout() override {}
    void blink() override {}
    void paint() override {}
    void clear() override {}
    void banner(const std::string &) override {}
    void screen_size(int *columns, int *rows) const override { *columns = *rows = 0; }
    void cell_size(int *width, int *height) const override { *width = *height = 0; }
    void cell_place(int, int, int *x, int *y) const override { *x = *y = 0; }
    void cursor(int *column, int *row) const override { *column = *row = 0; }
    uint32_t cell_char(int, int) const override { return 0; }
    uint64_t cell_attr(int, int) const override { return 0; }
    std::string screen_hash() const override { return std::string(); }
    bool selection(int rect[4]) const override
    {
        rect[0] = rect[1] = rect[2] = rect[3] = -1;
        return false;
    }
    void print_rows() override {}
    bool bell_silenced() const override { return false; }
};

}  // namespace

app_engine &app_engine_of(app_s *app)
{
    static NoEngine none;
    return app && app->engine ? *app->engine : none;
}

te3270 *app_block(const app_s *app)
{
    return app && app->engine ? app->engine->block_window() : nullptr;
}

app_engine *app_engine_make(app_s *app, int family)
{
    if (!app || family < APP_FAMILY_CHARACTER || family > APP_FAMILY_5250)
        return nullptr;
    app_engine *&engine = app->engines[family];
    // Made by kind: this is the one place that knows the three.
    if (!engine) {
        if (family == APP_FAMILY_3270)
            engine = app_engine_create_3270(app);
        else if (family == APP_FAMILY_5250)
            engine = app_engine_create_5250(app);
        else
            engine = app_engine_create_te(app);
    }
    return engine;
}
