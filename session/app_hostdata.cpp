// Host data into the session: the read loop, the character and block-mode
// paths, the answerback, border detection and the dialog script's share of
// the bytes.
#include "session/app_hostdata.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tn5250_ctrl.h"
#include "net/tav_connection.h"
#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_hooks.h"
#include "session/app_neutral_calls.h"
#include "session/app_tn3270.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/te_host.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// Dialog script results that ask the session for an answer before going on.
constexpr int kDialogWantsUserName = 1000;
constexpr int kDialogWantsPassword = 1001;

// Border detection works on the code-page-437 single-line box set, held in
// the cells as internal codes.
constexpr uint16_t kBoxBase = 0x1200;
constexpr uint16_t kStar = '*';
constexpr uint16_t box(uint8_t byte)
{
    return static_cast<uint16_t>(kBoxBase + byte);
}
constexpr uint8_t kBoxBytes[] = {0xB3, 0xB4, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xD9, 0xDA};
// Indexed by the neighbours present: right 1, above 2, left 4, below 8.
constexpr uint16_t kShapes[16] = {
    kStar,     box(0xC4), box(0xB3), box(0xC0), box(0xC4), box(0xC4), box(0xD9), box(0xC1),
    box(0xB3), box(0xDA), box(0xB3), box(0xC3), box(0xBF), box(0xC2), box(0xB4), box(0xC5),
};
constexpr chattr kBorderKeptBits = 0xffff0000ull;

bool isBorderChar(chattr cell)
{
    uint16_t ch = static_cast<uint16_t>(cell & CA_CHARBITS);
    if (ch == kStar)
        return true;
    for (uint8_t byte : kBoxBytes) {
        if (ch == box(byte))
            return true;
    }
    return false;
}

void startAutoLogin(app_s *app)
{
    app->autologin = false;
    app_macro_playback(app, app->autologin_macro.c_str());
}

// A '*' among a chunk's bytes asks for border detection, unless '*' is the
// answerback trigger: the terminal answers that byte and never shows it.
bool hasBorderMark(const te_s *te, const unsigned char *data, long count)
{
    if (te->ansbtrig == '*' && te->answerback && *te->answerback)
        return false;
    return std::memchr(data, '*', static_cast<size_t>(count)) != nullptr;
}

// What a call may still spend: its bytes and its time.
struct ReadBudget {
    int64_t started = 0;

    bool timeUp() const { return tavClockMono() - started >= kAppReadBudgetMs; }
};

// Gives a character session's bytes to its terminal in slices and returns how
// many it took: all of them, or fewer once the call's time is up.
long feedCharacterBytes(app_s *app, const unsigned char *data, long count, long totalRead, bool *bordersDue,
                        const ReadBudget &budget)
{
    if (!app_te(app))
        return count;
    app_engine &engine = app_engine_of(app);
    long at = 0;
    // A dialog script sees each byte first; what it takes goes to the screen
    // too, without the border check.
    while (at < count && app->macro_playing) {
        if (!app_dialog_handle_result(app, app_dialog_run(app, data[at])))
            break;
        engine.feed(data + at, 1, false);
        ++at;
        if (at % kAppFeedSliceBytes == 0 && at < count && budget.timeUp())
            return at;
    }
    // Slices start at a byte and double while each costs no measurable time:
    // a slice of width switches costs tens of milliseconds in a window, and
    // a key typed meanwhile waits for the call that follows this one too.
    long size = 1;
    while (at < count) {
        long slice = std::min(count - at, size);
        const int64_t sliceStarted = tavClockMono();
        TE_Trace_Data(TRACE_COMM_READ, "app_on_com", data + at, static_cast<unsigned long>(slice));
        if (totalRead > 1 && app->border_detect && hasBorderMark(app_te(app), data + at, slice))
            *bordersDue = true;
        engine.feed(data + at, slice, false);
        at += slice;
        if (at < count && budget.timeUp())
            break;
        size = tavClockMono() == sliceStarted ? std::min(size * 2, kAppFeedSliceBytes) : 1;
    }
    return at;
}

// A chunk just read for a character session; what the call's time leaves of
// it waits in the session.
void characterChunk(app_s *app, const unsigned char *data, long count, long totalRead, bool *bordersDue,
                    const ReadBudget &budget)
{
    if (!app_te(app))
        return;
    if (count == static_cast<long>(kAppReadChunk))
        app_set_holding_data(app, true);
    if (app->autologin)
        startAutoLogin(app);
    long taken = feedCharacterBytes(app, data, count, totalRead, bordersDue, budget);
    app->host_pending.assign(data + taken, data + count);
}

// The bytes an earlier call left, before anything new is read; how many of
// them the terminal took.
long characterPending(app_s *app, bool *bordersDue, const ReadBudget &budget)
{
    if (app->host_pending.empty())
        return 0;
    std::vector<unsigned char> pending;
    pending.swap(app->host_pending);
    long count = static_cast<long>(pending.size());
    long taken = feedCharacterBytes(app, pending.data(), count, count, bordersDue, budget);
    app->host_pending.assign(pending.begin() + taken, pending.end());
    return taken;
}

// One record of a block-mode session; returns whether screen processing is
// due after the loop.
bool blockRecord(app_s *app, const unsigned char *data, long count, bool endOfRecord)
{
    app_engine &engine = app_engine_of(app);
    TE_Trace(TRACE_BLOCK_STREAM, "rxEOR set to %d\n", endOfRecord ? 1 : 0);
    TE_Trace_Data(TRACE_COMM_READ, "app_on_com", data, static_cast<unsigned long>(count));
    engine.feed(data, count, endOfRecord);
    if (!endOfRecord)
        return false;
    if (app->macro_playing || app->autologin) {
        if (app->autologin)
            startAutoLogin(app);
        app_macro_playback_continue_with_hash(app, engine.screen_hash().c_str());
    }
    return engine.processes_at_record_end();
}

}  // namespace

bool app_connection_ended_unseen(app_s *app)
{
    return app && app->connection && app->fd > 0 && !app->connection->IsConnected();
}

bool app_is_holding_data(app_s *app)
{
    return app && app_te(app) && app_te(app)->vidhold;
}

void app_set_holding_data(app_s *app, bool hold)
{
    if (app && app_te(app))
        vidsethold(app_te(app), hold ? 1 : 0);
}

void app_oncom(app_s *app)
{
    if (!app || app->closing || app->oncom_guard)
        return;
    app->oncom_guard = 1;
    TavConnection *connection = app->connection;
    // Bytes the host sent before its connection went are shown all the same;
    // a connection that ended unseen is read once more, and its read reports
    // the end.
    const bool readable =
        connection && ((connection->IsConnected() && connection->IsReady()) || app_connection_ended_unseen(app));
    if (!readable && app->host_pending.empty()) {
        app->oncom_guard = 0;
        return;
    }
    pgl_s *window = app->window;
    te_s *te = app_te(app);
    app_engine &engine = app_engine_of(app);
    // A block-mode terminal takes records that end at the connection's
    // record end, a character terminal a stream.
    const bool records = engine.takes_records();
    winhidecaret(window);
    winbeginpaint(window);
    if (te)
        sbdisplay(te, 0);
    bool bordersDue = false;
    bool processDue = false;
    long total = 0;
    long got = 0;
    int error = 0;
    bool disconnected = false;
    const ReadBudget budget{tavClockMono()};
    unsigned char buffer[kAppReadChunk];
    // A read may show a dialog whose event loop disconnects: the object
    // stays until this call is done with it.
    AppConnectionCall call(connection);
    // What an earlier call left goes first; while some of it is left, nothing
    // new is read.
    // (Bytes left for a character terminal that a block-mode one has since
    // replaced have no screen to go to.)
    if (records)
        app->host_pending.clear();
    const long earlier = characterPending(app, &bordersDue, budget);
    bool reading = readable && app->host_pending.empty();
    while (reading) {
        got = connection->Read(buffer, sizeof buffer);
        if (got < 0) {
            // The host's orderly close is 0, not an error.
            error = connection->LastError();
            TE_Trace(TRACE_CONNECTION, "app_oncom Disconnected with %d %s!\n", error,
                     connection->_comm_strerror(error).c_str());
            // The connection object lives on as the previous connection; the
            // session must not read from it again.
            app_disconnect(app, error);
            disconnected = true;
            break;
        }
        total += got;
        bool endOfRecord = connection->recordEndSeen();
        if (!records) {
            // A read that brought nothing is no chunk.
            if (got > 0)
                characterChunk(app, buffer, got, total, &bordersDue, budget);
            if (!app->host_pending.empty())
                break;
        } else if (got > 0 || endOfRecord) {
            engine.first_host_data();
            processDue = blockRecord(app, buffer, got, endOfRecord) || processDue;
        }
        if (app->close_view_on_disconnect || app->closing)
            break;
        if (got <= 0 && connection->HasData() <= 0)
            break;
        if (total >= kAppReadBudgetBytes || budget.timeUp())
            break;
        if (app->connection != connection)
            break;
    }
    if (bordersDue)
        app_process_borders(app);
    if (app->close_view_on_disconnect || app->closing) {
        // Closing defers the tab's end; nothing of the session is touched
        // after the guard is down.
        app->oncom_guard = 0;
        app_close(app);
        return;
    }
    (void)disconnected;
    // A disconnect made while the bytes went in (a script's or a hook's)
    // took the connection whose bytes these are: what it left stays unseen.
    if (app->connection != connection)
        app->host_pending.clear();
    // The time of the data goes in before screen processing sees it: a pass
    // that runs now clears it, and no time-out pass follows for data a pass
    // has already matched (the destinations of a recognised screen would run
    // twice on the same screen).
    const long shown = total + earlier;
    if (shown > 0)
        app->last_host_data = tavClockMono();
    engine.flush_host_data(shown);
    winendpaint(window);
    winshowcaret(window);
    engine.after_host_data(shown, processDue);
    app->oncom_guard = 0;
}

int app_dialog_run(app_s *app, int ch)
{
    if (!app || !app->dialog)
        return -1;
    int result = app_dialog_script_step(app->dialog, ch);
    // The answers come from the user's stored log-in, which this system
    // never keeps: the script gets empty text.
    while (result == kDialogWantsUserName || result == kDialogWantsPassword) {
        bool password = result == kDialogWantsPassword;
        std::string answer = password ? app_macro_get_password(app) : app_macro_get_username(app);
        result = app_dialog_script_answer(app->dialog, password, answer);
    }
    return result;
}

bool app_dialog_handle_result(app_s *app, int result)
{
    if (result == 1)
        return true;
    // Playback ends before the warning shows: the box runs the event loop,
    // whose host data and time-outs must not find the script still running.
    app_macro_stop_playback(app);
    // Whatever stopped it, playback is over for this session, and so is the
    // script.
    app->macro_playing = false;
    app_dialog_release(app);
    if (result == 2)
        winwarn(app->window, "The running macro timed out waiting for input.");
    else if (result == -1)
        winwarn(app->window, "The macro encountered an unexpected error");
    return false;
}

uint16_t app_border_shape(app_s *app, int column, int row)
{
    if (!app || !app_te(app))
        return kStar;
    te_s *te = app_te(app);
    // Outside the screen get_vscreen gives 0, which is no border character.
    int sum = 0;
    if (isBorderChar(get_vscreen(te, column + 1, row)))
        sum |= 1;
    if (row > 0 && isBorderChar(get_vscreen(te, column, row - 1)))
        sum |= 2;
    if (column > 0 && isBorderChar(get_vscreen(te, column - 1, row)))
        sum |= 4;
    if (isBorderChar(get_vscreen(te, column, row + 1)))
        sum |= 8;
    return kShapes[sum];
}

void app_process_borders(app_s *app)
{
    if (!app || !app_te(app))
        return;
    te_s *te = app_te(app);
    for (int row = 0; row < te->rows; ++row) {
        for (int column = 0; column < te->cols; ++column) {
            chattr cell = get_vscreen(te, column, row);
            if (!isBorderChar(cell))
                continue;
            set_vscreen(te, column, row, (cell & kBorderKeptBits) | app_border_shape(app, column, row));
        }
    }
    vredraw(te);
}
