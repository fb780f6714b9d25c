/*
 * Answers the session's hook calls: block-screen text matching, the clipboard and opening
 * addresses do real work, while the path and macro credential lookups return empty strings and the
 * remaining hooks leave the session untouched. The working hooks share no state with one another;
 * each checks its input first and traces a refusal or failure in most cases. Matching depends on
 * the session's engine having a block-mode window, and copying on the application object existing.
 */
#include "session/app_hooks.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include "ibm/te3270.h"
#include "session/app_engine.h"
#include "support/trace.h"

std::string app_privkey_path(const char *)
{
    return {};
}

std::string app_cacerts_path()
{
    return {};
}

std::string app_certs_path()
{
    return {};
}

std::string app_external_keyboard_path()
{
    return {};
}

std::string app_macro_get_username(app_s *)
{
    return {};
}

std::string app_macro_get_password(app_s *)
{
    return {};
}

void app_macro_will_start_playback(app_s *, const char *) {}

void app_macro_did_finish_playback(app_s *, const char *) {}

bool app_macro_match_string(app_s *app, int row, int col, const char *text)
{
    te3270 *window = app ? app_engine_of(app).block_window() : nullptr;
    if (window) {
        // The active block-mode screen (3270 or 5250) as its window holds it:
        // what the user sees, in rows of 160 cells stored from the bottom.
        te3270 *te = window;
        if (!te || !te->text_buf || !text)
            return false;
        // Views the flat buffer as rows of 160 unsigned shorts without copying it, so cells[2][5]
        // is element 2 * 160 + 5 = 325. The row width here must stay equal to the buffer's.
        auto *cells = reinterpret_cast<unsigned short(*)[160]>(te->text_buf);
        return IBM_MatchString(te->scr_rows, te->scr_cols, cells, row, col, text, row, col) != 0;
    }
    TE_Trace(TRACE_ERRORS, "%s: This emulation cannot match strings\n", "app_macro_match_string");
    return false;
}

// Hands the caller's flag back unchanged, whatever keyboard is named.
int app_select_keyboard(app_s *, const char *, int flag)
{
    return flag;
}

void app_delete_key_model(void *) {}

void app_switch_to_next_session(app_s *) {}
void app_switch_to_prev_session(app_s *) {}
void app_show_menu(app_s *) {}
void app_show_config(app_s *) {}
void app_paste_text(app_s *) {}
void app_copy_selected(app_s *) {}
void app_proc_update_setting(app_s *, const char *, const char *) {}
void app_proc_update_settings_finished(app_s *) {}
void app_play_sound(const std::string &) {}

void app_copy_to_pasteboard(const char *text)
{
    // Before the first window there is no application, and no clipboard.
    if (!QGuiApplication::instance()) {
        TE_Trace(TRACE_ERRORS, "%s: no application yet, nothing copied\n", "app_copy_to_pasteboard");
        return;
    }
    // Null text is copied as an empty string, so it replaces what the clipboard held.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard)
        clipboard->setText(QString::fromUtf8(text ? text : ""));
}

int app_open_url(app_s *, const char *url)
{
    // Fills in a missing scheme, so "example.org" becomes an http address and an absolute path a
    // file address. Null or empty input gives an invalid address and ends in -1 below.
    QUrl address = QUrl::fromUserInput(QString::fromUtf8(url ? url : ""));
    if (!address.isValid() || address.isEmpty()) {
        TE_Trace(TRACE_ERRORS, "%s: not an address: %s\n", "app_open_url", url ? url : "");
        return -1;
    }
    // A file that is not there cannot be opened; the desktop's opener would
    // only report that in a box of its own.
    if (address.isLocalFile() && !QFileInfo::exists(address.toLocalFile())) {
        // url cannot be null from here on, since null was turned away above.
        TE_Trace(TRACE_ERRORS, "%s: no such file: %s\n", "app_open_url", url);
        return -1;
    }
    // Success means the desktop accepted the request, not that the page or file was shown.
    if (!QDesktopServices::openUrl(address)) {
        TE_Trace(TRACE_ERRORS, "%s: the desktop could not open %s\n", "app_open_url", url);
        return -1;
    }
    return 0;
}
