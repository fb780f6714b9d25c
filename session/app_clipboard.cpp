/*
 * Moves text between a session and the system clipboard. Copying takes the selected rectangle from
 * the session's engine, reads its cells as text and leaves the clipboard alone when that gives
 * nothing. Pasting decodes UTF-8 and passes one key at a time to app_onkey, holding a line break
 * back until a character follows it.
 */
#include "session/app_clipboard.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "session/app_engine.h"
#include "session/app_core.h"
#include "session/app_hooks.h"
#include "session/app_region_text.h"
#include "session/app_view_calls.h"
#include "session/settings_vocabulary.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/escaped_strings.h"
#include "support/trace.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/te_video.h"

namespace {

// Top row, left column, bottom row, right column of the selection; false when
// nothing is selected.
bool selectedCells(app_s *app, int rect[4])
{
    return app_engine_of(app).selection(rect);
}

}  // namespace

void app_copy(app_s *app)
{
    if (!app)
        return;
    int rect[4];
    if (!selectedCells(app, rect))
        return;
    // The rectangle is stored row first but the call takes columns first: {2, 5, 4, 9} goes out as
    // 5, 2, 9, 4.
    std::string text = app_get_region_string(app, rect[1], rect[0], rect[3], rect[2], COPY_TYPE_TEXT, "\\n");
    if (text.empty()) {
        TE_Trace(TRACE_ERRORS, "%s: the selection %d,%d to %d,%d is off the screen, nothing copied\n", "app_copy",
                 rect[0], rect[1], rect[2], rect[3]);
        return;
    }
    app_copy_to_pasteboard(text.c_str());
}

void app_paste(app_s *app)
{
    if (!app)
        return;
    char *text = wingetcopytext(app->window);
    if (!text)
        return;
    app_paste_utf8(app, text);
    std::free(text);
}

void app_paste_utf8(app_s *app, const char *text)
{
    if (!app || !app->dict || !text)
        return;
    const std::string ending = expstr(settings_string(app->dict, "PasteLineEnding"), 2);
    // A key may end the session (a dialog of its connection runs the event
    // loop, which may close the tab): the rest of the text then goes nowhere.
    const bool inTable = app_validate(app);
    // A session that was not in the table at the start never counts as gone, so it still gets the
    // whole text.
    auto gone = [&] { return inTable && !app_validate(app); };
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t left = std::strlen(text);
    bool lineBreak = false;
    while (left > 0) {
        int32_t code = 0;
        int used = tavDecodeUTF8_Buffer(bytes, left, &code);
        // Without progress the loop would never end, so the rest of the text is dropped, with any
        // break held back.
        if (used <= 0)
            break;
        bytes += used;
        left -= static_cast<size_t>(used);
        if (code == '\r' || code == '\n') {
            lineBreak = true;
            continue;
        }
        // For "a\r\n\r\nb" the flag is set four times but the ending goes out once, just before b.
        if (lineBreak) {
            lineBreak = false;
            for (unsigned char byte : ending) {
                app_onkey(app, byte);
                if (gone())
                    return;
            }
        }
        app_onkey(app, static_cast<uint32_t>(code));
        if (gone())
            return;
    }
}
