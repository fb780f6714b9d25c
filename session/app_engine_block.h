// What the 3270 and 5250 terminals share behind the engine interface: both
// show their screen in the block-mode text-cell window (rows of 160 cells,
// stored from the bottom up), which the screen readers read.
#pragma once

#include "session/app_engine.h"

struct IbmHost;

class BlockEngine : public app_engine {
public:
    bool takes_records() const override { return true; }
    void first_host_data() override;
    void blink() override;
    void screen_size(int *columns, int *rows) const override;
    void cell_size(int *width, int *height) const override;
    void cell_place(int column, int row, int *x, int *y) const override;
    void cursor(int *column, int *row) const override;
    uint32_t cell_char(int column, int row) const override;
    uint64_t cell_attr(int, int) const override { return 0; }
    bool selection(int rect[4]) const override;
    void print_rows() override;
    void set_status(const char *text) override;
    bool bell_silenced() const override;
    te3270 *block_window() const override { return window(); }
    void apply_window_settings(TavDict *dict) override;
    void set_backspace_deletes(bool on) override;
    // The block-mode terminals read their tables from the IBM code-page file.
    int codepage_file() const override { return 1; }

protected:
    explicit BlockEngine(app_s *app) : app_engine(app) {}
    // What the block-mode engines ask of their session: their records leave
    // through the session's output.
    static const IbmHost *host_table();
    // The context whose text-cell window shows this terminal's screen.
    virtual te3270 *window() const = 0;
    // Draws the status line after its text changed.
    virtual void paint_status() = 0;
};
