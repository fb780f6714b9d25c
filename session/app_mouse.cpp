#include "session/app_mouse.h"

#include <algorithm>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "rewrite/tav_screens.h"
#include "session/app_engine.h"
#include "session/app_view_calls.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// The block-mode terminals show their screen in the text-cell window, whose
// pixels map to cells (and back) by its own geometry.
bool blockMode(app_s *app)
{
    return app_engine_of(app).block_window() != nullptr;
}

// A cell's top-left pixel, for the cell given by macro playback: the
// selection works on pixels.
void cellPixel(app_s *app, int column, int row, int *x, int *y)
{
    if (blockMode(app)) {
        te3270 *block = app_block(app);
        *x = cp_to_x(block, column);
        *y = cp_to_y(block, block->scr_rows - 1 - row);
    } else {
        te_s *te = app_te(app);
        *x = te->xorigin + column * vidRowCellWidth(te, row);
        *y = te->yorigin + row * te->cellh;
    }
}

void pointOf(app_s *app, int mode, int x, int y, int *px, int *py)
{
    *px = x;
    *py = y;
    if (mode == -1)
        cellPixel(app, x, y, px, py);
}

// The rewrite engine's hotspots and overlay windows at the 1-based cell.
void testHotspots(app_s *app, int column, int row)
{
    if (app && app->screens)
        app->screens->testHotspots(column, row);
}

bool usable(app_s *app)
{
    return app && !app->closing && (blockMode(app) || app_te(app));
}

}  // namespace

bool app_mouse_cell(app_s *app, int mode, int x, int y, int *column, int *row)
{
    *column = *row = -1;
    if (!usable(app))
        return false;
    if (blockMode(app)) {
        te3270 *block = app_block(app);
        int c = x, r = y;
        if (mode != -1) {
            c = fws_x_to_cp(block, x);
            // The window counts its rows from the bottom.
            r = block->scr_rows - 1 - fws_y_to_cp(block, y);
        }
        if (c < 0 || c >= block->scr_cols || r < 0 || r >= block->scr_rows)
            return false;
        *column = c;
        *row = r;
        return true;
    }
    te_s *te = app_te(app);
    int c = x, r = y;
    if (mode != -1) {
        // Cells start past the margins, as the selection's cells do, and
        // are as wide as the row under the pointer draws them.
        int cellh = te->cellh > 0 ? te->cellh : 1;
        int dx = x - te->xorigin, dy = y - te->yorigin;
        r = std::clamp(dy < 0 ? 0 : dy / cellh, 0, std::max(te->rows - 1, 0));
        c = dx < 0 ? 0 : dx / vidRowCellWidth(te, r);
    }
    *column = std::clamp(c, 0, std::max(te->cols - 1, 0));
    *row = std::clamp(r, 0, std::max(te->rows - 1, 0));
    return true;
}

void app_mouse_press(app_s *app, int mode, int x, int y)
{
    if (!usable(app))
        return;
    int column = 0, row = 0;
    bool onScreen = app_mouse_cell(app, mode, x, y, &column, &row);
    if (blockMode(app)) {
        // A press off the block-mode screen moves nothing and selects nothing.
        if (!onScreen)
            return;
        app_engine_of(app).press_cell(column, row);
    }
    testHotspots(app, column + 1, row + 1);
    if (app->owner)
        testHotspots(app->owner, column + 1, row + 1);
    int px = 0, py = 0;
    pointOf(app, mode, x, y, &px, &py);
    if (blockMode(app)) {
        fws_startselection(app_block(app), pgltagPOINT{px, py}, 0);
    } else {
        int point[2] = {px, py};
        StartSelection(app_te(app), point, 0);
    }
}

void app_mouse_move(app_s *app, int mode, int x, int y)
{
    if (!usable(app))
        return;
    int px = 0, py = 0;
    pointOf(app, mode, x, y, &px, &py);
    if (blockMode(app)) {
        fws_updateselection(app_block(app), pgltagPOINT{px, py});
    } else {
        int point[2] = {px, py};
        UpdateSelection(app_te(app), point);
    }
}

void app_mouse_release(app_s *app, int mode, int x, int y)
{
    if (!usable(app))
        return;
    int px = 0, py = 0;
    pointOf(app, mode, x, y, &px, &py);
    if (blockMode(app)) {
        fws_endselection(app_block(app), pgltagPOINT{px, py});
    } else {
        int point[2] = {px, py};
        EndSelection(app_te(app), point);
    }
}

void app_scrolled(app_s *app, int position)
{
    if (!app || app->closing || !app_engine_of(app).has_scrollback() || !app_te(app))
        return;
    // The rows the scroll-back holds: the scroll bar's range.
    int n = app_scrollback_lines(app);
    if (n <= 0 || !app_te(app)->sbrowp)
        return;
    sbdisplay(app_te(app), n - std::clamp(position, 0, n));
}
