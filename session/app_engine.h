// The session's one door to its terminal: whatever the session, the front end
// or the rewrite engine needs of a screen goes through app_engine, whichever
// kind of terminal is active (character, 3270 or 5250). Each kind has its own
// thin implementation over the engine's entry points (app_engine_te.cpp,
// app_engine_3270.cpp, app_engine_5250.cpp).
#pragma once

#include <cstdint>
#include <string>

struct app_s;
class TavDict;
struct te_s;
struct te3270;
class CTe5250Ctrl;

class app_engine {
public:
    virtual ~app_engine() = default;

    // APP_FAMILY_CHARACTER, APP_FAMILY_3270 or APP_FAMILY_5250.
    virtual int family() const = 0;

    // Host side. A block-mode terminal reads records that end at the
    // connection's record end; a character terminal reads a stream.
    virtual bool takes_records() const = 0;
    // Host bytes; record_end: a record ends after them (block modes only).
    virtual void feed(const unsigned char *data, long count, bool record_end) = 0;
    // The first host data of the connection clears the block-mode status.
    virtual void first_host_data() {}
    // After a read call: inside the paint bracket, then after it; total is
    // what the call read, process_due whether a record asked for screen
    // processing.
    virtual void flush_host_data(long total) = 0;
    virtual void after_host_data(long total, bool process_due) = 0;
    // Whether a record end asks for a pass of the rewrite engine.
    virtual bool processes_at_record_end() const { return false; }

    // The connection to the host is made.
    virtual void connected() {}
    // A new connection in a tab an earlier one used, before the settings
    // are applied again: nothing an earlier host set carries over.
    virtual void reset_for_new_host() {}
    // A new connection, before its host's first byte: what the last host
    // left of the keyboard (keys typed ahead, its lock) and of the records
    // between them goes.
    virtual void new_connection() {}

    // A key value (see app_onkey) after the session's own routing; the bytes
    // go to the host.
    virtual void key(uint32_t key) = 0;

    // The window changed size: lay the screen out for it.
    virtual void layout() = 0;
    // The view's blink timer.
    virtual void blink() = 0;
    // The window layer asks for the whole screen.
    virtual void paint() = 0;
    virtual void clear() = 0;
    // The banner a new session shows before it connects.
    virtual void banner(const std::string &text) = 0;

    // A press on the cell (0-based, rows from the top) moves the cursor there.
    virtual void press_cell(int column, int row) { (void)column, (void)row; }

    // The screen as the rewrite engine, the copy and the region text read it:
    // rows from the top, columns from the left, 0-based.
    virtual void screen_size(int *columns, int *rows) const = 0;
    virtual void cell_size(int *width, int *height) const = 0;
    // The top-left pixel of a cell in the view's frame buffer, margins
    // included.
    virtual void cell_place(int column, int row, int *x, int *y) const = 0;
    virtual void cursor(int *column, int *row) const = 0;
    // The character shown at a cell on the screen (the caller keeps the cell
    // on the screen).
    virtual uint32_t cell_char(int column, int row) const = 0;
    // The columns a row shows, from the left: all of the screen's, but half
    // on a character terminal's double-width row, whose other cells are
    // hidden.
    virtual int row_columns(int row) const
    {
        (void)row;
        int columns = 0, rows = 0;
        screen_size(&columns, &rows);
        return columns;
    }
    // The rows a selection and its copy reach: the screen's, and on a
    // character terminal the status line below them while it is shown.
    virtual int selectable_rows() const
    {
        int columns = 0, rows = 0;
        screen_size(&columns, &rows);
        return rows;
    }
    // The cell's attribute word; block-mode screens have none (0).
    virtual uint64_t cell_attr(int column, int row) const = 0;
    // The screen's layout hash, for a macro or rule that waits for a screen;
    // empty where the terminal has none.
    virtual std::string screen_hash() const = 0;
    // The text of a row as UTF-8, every cell of it.
    std::string row_text(int row) const;

    // The selected cells: top row, left column, bottom row, right column;
    // false when nothing is selected.
    virtual bool selection(int rect[4]) const = 0;

    // The rows of the screen to the session's running print job.
    virtual void print_rows() = 0;
    // The status line's text (block modes; the character terminal has none
    // of its own).
    virtual void set_status(const char *text) { (void)text; }
    // The host's bell is silenced.
    virtual bool bell_silenced() const = 0;
    // The view draws the caret of a character terminal; a block-mode engine
    // draws its own.
    virtual bool view_draws_caret() const { return false; }
    // The screen has a scroll-back the view's wheel and scroll bar move.
    virtual bool has_scrollback() const { return false; }
    // The screen text as the block-mode window holds it (rows of 160 cells
    // from the bottom), or null for a character terminal.
    virtual te3270 *block_window() const { return nullptr; }

    // The "emulate" number chose this kind: its emulation or model.
    virtual void set_emulation(int index) { (void)index; }

    // Settings from the session's dictionary, applied to this kind only.
    // The kind's model and the keys that go with it (block modes). The host
    // writes its screens for the model it was told at its connect: while
    // `connected` the model in force stays, and one chosen meanwhile is
    // taken at the next connect.
    virtual void apply_model(TavDict *dict, bool connected) { (void)dict, (void)connected; }
    // The block-mode window's own keys: DBCS marks, blank, bell, type-ahead.
    virtual void apply_window_settings(TavDict *dict) { (void)dict; }
    // "bsdel": a block-mode field erases with backspace; a character
    // terminal sends DEL instead of BS.
    virtual void set_backspace_deletes(bool on) { (void)on; }
    // The connection settings were taken: the keypad starts in numeric mode.
    virtual void connection_settings_applied() {}
    // Every terminal setting is in: the caret and screen show them at once.
    virtual void settings_applied() {}
    // "vextend": the rows and columns follow the window from now on.
    virtual void follow_window() {}
    // Without "vextend": the screen takes the session's rows and columns
    // ("lines", "col"); a block-mode screen keeps its model's size.
    virtual void take_settings_size() {}
    // The session's rows and columns changed; false when the screen already
    // had them (nothing to announce).
    virtual bool resize_screen(int rows, int cols) { return (void)rows, (void)cols, true; }
    // Whether the host is told the window size (a 3270 screen's size is its
    // model's, which the terminal type already told).
    virtual bool reports_window_size() const { return true; }

    // Code pages: which code-page file the kind reads (0 the character
    // file, 1 the IBM file), the table host text is converted with, and the
    // character terminal's input, display and alternate tables.
    virtual int codepage_file() const { return 0; }
    virtual void set_host_codepage(const char *path, const char *name) { (void)path, (void)name; }
    virtual void set_screen_codepages(const char *path, const char *name) { (void)path, (void)name; }

    // Colours. A "RGBMap" entry into the kind's palette: true when the
    // palette must be applied afterwards (apply_palette).
    virtual bool set_palette_entry(int entry, uint32_t colour) { return (void)entry, (void)colour, false; }
    virtual void apply_palette() {}
    // The colour numbers of the settings and the caret colour
    // (app_s::cursor_color); true when a colour the screen shows changed.
    virtual bool set_colors(int fg, int bg, TavDict *dict) { return (void)fg, (void)bg, (void)dict, false; }
    // After a colour change: clear_screen asks a character screen to clear
    // to the new default colours.
    virtual void colors_changed(bool clear_screen) { (void)clear_screen; }

    // Bytes the session sent, shown on the screen when the terminal echoes
    // locally (a block-mode screen shows only what its host sends).
    virtual void local_echo(const unsigned char *bytes, int count) { (void)bytes, (void)count; }
    // "preventOverrun": whether typed text is checked against the fields,
    // and whether it fits at the cursor.
    virtual bool checks_overrun() const { return false; }
    virtual bool text_fits(const char *text) const { return (void)text, true; }

protected:
    explicit app_engine(app_s *app) : app_(app) {}
    app_s *app_;
};

// The three terminals of a session, all made with it since a settings change
// switches between them.
app_engine *app_engine_create_te(app_s *app);
app_engine *app_engine_create_3270(app_s *app);
app_engine *app_engine_create_5250(app_s *app);

// The session's terminal of that kind (APP_FAMILY_*), made on first use.
app_engine *app_engine_make(app_s *app, int family);

// The session's active terminal; for a bare record (tests and tools that give
// a record only its window) an engine with an empty screen that sends nothing.
app_engine &app_engine_of(app_s *app);

// Each kind's own records, for the calls only that kind has (the 3270 send
// path and model, the 5250 control, colours and code pages of one kind, the
// tests), answered by the session's implementation of that kind: null for a
// record whose terminals were never made.
te_s *app_te(const app_s *app);             // the character terminal
te3270 *app_3270(const app_s *app);         // the 3270 context
CTe5250Ctrl *app_5250(const app_s *app);    // the 5250 control
te3270 *app_5250_window(const app_s *app);  // the 5250 control's context
// The active block-mode screen's window (the 3270 or the 5250 context); null
// while the character terminal is active.
te3270 *app_block(const app_s *app);
