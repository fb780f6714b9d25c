// The mirror session: a second session, in a main window of its own, whose
// character terminal shows the host screens the rewrite engine rewrites. It
// never connects; what is typed into it goes to its owner's host.
#include <QLayout>
#include <QWidget>

#include <string>

#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_neutral_calls.h"
#include "session/app_screens.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"
#include "support/tav_dict.h"
#include "terminal/te.h"

namespace {

// A terminal shown in white on blue, sized to the rewrite, growing with its
// window, and kept out of every settings file.
void setMirrorSettings(TavDict *dict, int rows, int cols)
{
    const std::string rowText = std::to_string(rows);
    const std::string colText = std::to_string(cols);
    dict->setStringForKey("Filename", "");
    dict->setStringForKey("nosave", "1");
    dict->setStringForKey("emulate", "1");
    dict->setStringForKey("colorfg0", "15");
    dict->setStringForKey("colorbg0", "1");
    dict->setStringForKey("CursorColor", "15");
    for (const char *key : {"lines", "pflines", "llines", "lflines"})
        dict->setStringForKey(key, rowText.c_str());
    for (const char *key : {"col", "pfcol", "lcol", "lfcol"})
        dict->setStringForKey(key, colText.c_str());
    dict->setStringForKey("vextendFontSize", "10");
    dict->setStringForKey("vextend", "1");
}

}  // namespace

app_s *app_create_mirror(app_s *owner, QWidget *frame, int x, int y, int rows, int cols)
{
    if (!owner)
        return nullptr;
    // app_alloc alone: a mirror is never connected and never gets a mirror
    // of its own, whatever its copy of the owner's settings says.
    app_s *mirror = app_alloc(frame, x, y, cols, rows);
    if (!mirror)
        return nullptr;
    mirror->is_mirror = true;
    TavDict *dict = owner->dict ? new TavDict(owner->dict) : app_create_default_dictionary();
    setMirrorSettings(dict, rows, cols);
    app_set_dict(mirror, dict);
    app_set_title(mirror, "Quillon - Rewrite");
    app_set_te_using_dictionary(mirror, dict);
    int cellWidth = 0, cellHeight = 0;
    app_get_emu_char_size(mirror, &cellWidth, &cellHeight);
    // The terminal's margins and the main window's menu and tab bars take
    // their share of the window; without them the terminal, which follows
    // its window, would hold fewer rows and columns than the rewrite writes.
    int marginWidth = 0, marginHeight = 0;
    if (app_te(mirror)) {
        marginWidth = app_te(mirror)->xorigin + app_te(mirror)->xinset;
        marginHeight = app_te(mirror)->yorigin + app_te(mirror)->yinset;
    }
    winresize(mirror->window, cellWidth * cols + marginWidth, cellHeight * rows + marginHeight);
    if (mirror->frame && mirror->frame->layout()) {
        // The view's own size (without its scroll bar) once the window is laid out.
        mirror->frame->layout()->activate();
        if (mirror->view_width > 0 && mirror->view_height > 0) {
            const QSize bars = mirror->frame->size() - QSize(mirror->view_width, mirror->view_height);
            mirror->frame->resize(mirror->frame->size() + bars.expandedTo(QSize(0, 0)));
        }
    }
    // Placed beside its owner, the window may reach past the screen's edge;
    // it is moved back so that all of it shows, at the size its rewrite needs.
    if (mirror->frame)
        app_fit_window_on_screen(mirror->frame, false);
    owner->mirror = mirror;
    mirror->owner = owner;
    return mirror;
}
