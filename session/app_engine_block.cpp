#include "session/app_engine_block.h"

#include <cstdio>

#include "ibm/fws.h"
#include "ibm/ibm_host.h"
#include "ibm/te3270.h"
#include "rewrite/screen_host.h"
#include "net/tav_connection.h"
#include "session/app_keys.h"
#include "session/app_print.h"
#include "session/app_session.h"
#include "session/platform_paths.h"
#include "session/settings_vocabulary.h"
#include "support/tav_dict.h"
#include "support/utf8.h"

namespace {

// What the block-mode engines ask of their session: their records leave
// through the session's output.
void sendToHost(void *owner, const uint8_t *bytes, int count)
{
    _app_bcomout(static_cast<app_s *>(owner), bytes, count);
}

void sendRawToHost(void *owner, const uint8_t *bytes, int count)
{
    app_bcomout_raw(static_cast<app_s *>(owner), bytes, count);
}

bool isConnected(void *owner)
{
    auto *app = static_cast<app_s *>(owner);
    return app && app->connection && app->connection->IsConnected();
}

std::string codepagePath(void *, int ibm)
{
    return app_codepage_path(ibm);
}

const IbmHost kBlockModeHost = [] {
    IbmHost host;
    host.send = sendToHost;
    host.send_raw = sendRawToHost;
    host.is_connected = isConnected;
    host.codepage_path = codepagePath;
    return host;
}();

// The first character of a block-mode setting as the context's 16-bit code;
// 0 when the key is empty, and for a character beyond 16 bits.
uint16_t firstCharacter(TavDict *dict, const char *key)
{
    std::string text = settings_string(dict, key);
    if (text.empty())
        return 0;
    int32_t cp = 0;
    tavDecodeUTF8_Buffer(text.data(), text.size(), &cp);
    return cp > 0 && cp <= 0xFFFF ? static_cast<uint16_t>(cp) : 0;
}

}  // namespace

const IbmHost *BlockEngine::host_table()
{
    return &kBlockModeHost;
}

void BlockEngine::first_host_data()
{
    te3270 *block = window();
    if (app_->block_status_cleared || !block)
        return;
    block->StatusText[0] = '\0';
    paint_status();
    app_->block_status_cleared = true;
}

void BlockEngine::blink()
{
    caret_blink(window());
}

void BlockEngine::screen_size(int *columns, int *rows) const
{
    tav_block_screen_size(window(), columns, rows);
}

void BlockEngine::cell_size(int *width, int *height) const
{
    te3270 *block = window();
    *width = block ? block->cell_w : 0;
    *height = block ? block->cell_h : 0;
}

void BlockEngine::cell_place(int column, int row, int *x, int *y) const
{
    *x = *y = 0;
    te3270 *block = window();
    int columns = 0, rows = 0;
    tav_block_screen_size(block, &columns, &rows);
    if (!block || rows <= 0)
        return;
    // The window stores its rows from the bottom.
    *x = cp_to_x(block, column);
    *y = cp_to_y(block, rows - 1 - row);
}

void BlockEngine::cursor(int *column, int *row) const
{
    *column = *row = 0;
    const te3270 *block = window();
    int columns = 0, rows = 0;
    tav_block_screen_size(block, &columns, &rows);
    if (!block || rows <= 0)
        return;
    // The window counts its caret row from the bottom, as it stores its
    // rows; every location counts from the top.
    *column = block->caret_col;
    *row = rows - 1 - block->caret_row;
}

uint32_t BlockEngine::cell_char(int column, int row) const
{
    return tav_block_cell_char(window(), column, row);
}

bool BlockEngine::selection(int rect[4]) const
{
    rect[0] = rect[1] = rect[2] = rect[3] = -1;
    te3270 *block = window();
    // A rectangle only while it is shown: a click without a drag leaves an
    // empty one, and a drag cut short by host output none.
    if (!block || !block->sel_active || block->sel_rect.left >= block->sel_rect.right ||
        block->sel_rect.top >= block->sel_rect.bottom)
        return false;
    TN3270_GetNormalizedSelection(block, rect);
    return rect[0] != -1;
}

void BlockEngine::print_rows()
{
    const te3270 *block = window();
    if (!block)
        return;
    for (int row = 0; row < block->scr_rows; ++row) {
        int stored = block->scr_rows - 1 - row;
        if (!block->text_buf || stored < 0 || stored >= block->buf_rows)
            continue;
        const uint16_t *units = block->text_buf + static_cast<size_t>(stored) * kFwsRowCells;
        for (int column = 0; column < block->scr_cols && column < kFwsRowCells; ++column)
            app_print_add_unichar(app_, print_chattr_to_unicode(app_, units[column]));
        WritePrintJob(app_, '\r');
        WritePrintJob(app_, '\n');
    }
}

void BlockEngine::set_status(const char *text)
{
    te3270 *block = window();
    if (!block)
        return;
    std::snprintf(block->StatusText, sizeof block->StatusText, "%s", text);
    _paintStatus(block);
}

bool BlockEngine::bell_silenced() const
{
    return window() && window()->SilenceBell;
}

void BlockEngine::apply_window_settings(TavDict *dict)
{
    te3270 *block = window();
    if (!block)
        return;
    block->dbcs_start_char = firstCharacter(dict, "DBCSStartChar");
    block->dbcs_end_char = firstCharacter(dict, "DBCSEndChar");
    block->blank_char = firstCharacter(dict, "IBMBlankChar");
    block->SilenceBell = settings_int(dict, "silenceBEL") != 0;
    block->TypeAheadDisabled = settings_int(dict, "typeAheadDisabled");
}

void BlockEngine::set_backspace_deletes(bool on)
{
    // Backspace erases in a block-mode field.
    if (te3270 *block = window())
        block->BackspaceErases = on;
}
