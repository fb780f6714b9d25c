/*
 * Drives a session's view with synthetic mouse events, clipboard commands and scroll bar moves,
 * and turns bytes into C-style escapes. A drag converts its two cells into view points through the
 * geometry of the session's engine, then delivers press, move and release in that order. Copy and
 * Paste meet the caller only through the application's clipboard, so each call sees or replaces
 * what it holds.
 */
#include "tools/zel-session/mouse_input.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <cstdio>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "session/app_clipboard.h"
#include "session/app_engine.h"
#include "session/app_session.h"
#include "src/exe/zel/tavscrollbar.h"
#include "src/exe/zel/tavtewidget.h"
#include "terminal/te.h"
#include "terminal/te_video.h"

namespace {

// The centre of a cell in the view's coordinates (the frame buffer's pixels
// over the view's scale).
QPointF cellCentre(app_s *app, int column, int row)
{
    double x = 0, y = 0;
    if (app->family != APP_FAMILY_CHARACTER && app_block(app)) {
        // Rows go to cp_to_y counted from the other end: with 24 rows, row 0 becomes 23.
        te3270 *block = app_block(app);
        x = cp_to_x(block, column) + block->cell_w / 2.0;
        y = cp_to_y(block, block->scr_rows - 1 - row) + block->cell_h / 2.0;
    } else if (app_te(app)) {
        // The cell width is asked for per row; column 3 with origin 4 and width 10 centres on 4 +
        // 30 + 5 = 39.
        int cellw = vidRowCellWidth(app_te(app), row);
        x = app_te(app)->xorigin + column * cellw + cellw / 2.0;
        y = app_te(app)->yorigin + row * app_te(app)->cellh + app_te(app)->cellh / 2.0;
    }
    double scale = app->retina_scale > 0 ? app->retina_scale : 1.0;
    return QPointF(x / scale, y / scale);
}

void sendMouse(QWidget *view, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    // A move names no button of its own; one kept down shows in held.
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

}  // namespace

bool dragCells(app_s *app, int column0, int row0, int column1, int row1)
{
    QWidget *view = app ? app->widget : nullptr;
    if (!view)
        return false;
    QPointF from = cellCentre(app, column0, row0), to = cellCentre(app, column1, row1);
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Without a move, the same cell twice gives a plain click.
    if (from != to)
        sendMouse(view, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    return true;
}

std::string copyToClipboard(app_s *app)
{
    app_copy(app);
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().toStdString() : std::string();
}

void pasteFromClipboard(app_s *app, const std::string &utf8)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(utf8));
    app_paste(app);
}

bool moveScrollBar(app_s *app, int position, int *value, int *maximum)
{
    auto *view = app ? qobject_cast<TavTeWidget *>(app->widget) : nullptr;
    if (!view || !view->scrollBar())
        return false;
    QScrollBar *bar = view->scrollBar();
    // The bar clamps the position to its range, so the value is read back: 500 against a maximum
    // of 120 reports 120.
    bar->setValue(position);
    *value = bar->value();
    *maximum = bar->maximum();
    return true;
}

std::string cEscaped(const std::string &bytes)
{
    std::string out;
    // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and pass the
    // test for controls.
    for (unsigned char byte : bytes) {
        switch (byte) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                out += hex;
            } else {
                out += static_cast<char>(byte);
            }
        }
    }
    return out;
}
