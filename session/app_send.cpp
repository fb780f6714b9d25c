// Bytes from the session to its host: through the connection's bounded output
// queue (the Telnet connection doubles 255 unless sent raw), with the
// session's local echo.
#include <cstring>

#include "net/tav_connection.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_keys.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/te_video.h"

namespace {

enum class Doubling {
    Data,
    Raw
};

// Every send forgets the last host data, so a pending data time-out of
// screen processing starts again.
// Bounds what a connect that never ends can gather; a user does not type
// this much before a host answers.
constexpr size_t kHeldLimit = 64 * 1024;

void hold(app_s *app, const unsigned char *bytes, int count, Doubling doubling)
{
    size_t length = static_cast<size_t>(count);
    if (app->held_bytes + length > kHeldLimit) {
        TE_Trace(TRACE_KEYBOARD, "%s: still connecting and %zu bytes held, %d bytes not sent\n", "app_bcomout",
                 app->held_bytes, count);
        return;
    }
    bool raw = doubling == Doubling::Raw;
    if (app->held_output.empty() || app->held_output.back().raw != raw)
        app->held_output.push_back({std::string(), raw});
    app->held_output.back().bytes.append(reinterpret_cast<const char *>(bytes), length);
    app->held_bytes += length;
    TE_Trace(TRACE_KEYBOARD, "%s: still connecting, %d bytes held\n", "app_bcomout", count);
}

void send(app_s *app, const unsigned char *bytes, int count, Doubling doubling)
{
    app->last_host_data = 0;
    if (!app->connection || !app->connection->IsConnected()) {
        if (app->connection && app->fd == -2) {
            hold(app, bytes, count, doubling);
            return;
        }
        TE_Trace(TRACE_KEYBOARD, "%s: not connected, %d bytes not sent\n", "app_bcomout", count);
        return;
    }
    if (doubling == Doubling::Raw)
        app->connection->ComoutRaw(bytes, static_cast<unsigned long>(count));
    else if (count == 1)
        app->connection->Comout(bytes[0]);
    else
        app->connection->Comout(bytes, static_cast<unsigned long>(count));
}

void sendAndEcho(app_s *app, const void *bytes, int count, Doubling doubling)
{
    if (!app || !bytes || count <= 0)
        return;
    // A send may end the session (a connection's dialog runs the event loop,
    // which may close its tab): only a session still in the table echoes.
    bool inTable = app_validate(app);
    send(app, static_cast<const unsigned char *>(bytes), count, doubling);
    if (inTable && !app_validate(app))
        return;
    app_local_echo(app, bytes, count);
}

}  // namespace

void app_send_held_output(app_s *app)
{
    if (!app || app->held_output.empty())
        return;
    std::vector<app_s::HeldSend> held;
    held.swap(app->held_output);
    app->held_bytes = 0;
    TavConnection *connection = app->connection;
    if (!connection || !connection->IsConnected()) {
        TE_Trace(TRACE_KEYBOARD, "%s: not connected, held bytes not sent\n", "app_send_held_output");
        return;
    }
    // Echoed when they were typed; only the host has still to see them.
    for (const app_s::HeldSend &chunk : held) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(chunk.bytes.data());
        if (chunk.raw)
            connection->ComoutRaw(bytes, chunk.bytes.size());
        else
            connection->Comout(bytes, chunk.bytes.size());
    }
}

void app_drop_held_output(app_s *app)
{
    if (!app || app->held_output.empty())
        return;
    TE_Trace(TRACE_KEYBOARD, "%s: no connection, %zu held bytes not sent\n", "app_drop_held_output", app->held_bytes);
    app->held_output.clear();
    app->held_bytes = 0;
}

void app_local_echo(app_s *app, const void *bytes, int count)
{
    if (!app || !bytes || count <= 0)
        return;
    app_engine_of(app).local_echo(static_cast<const unsigned char *>(bytes), count);
}

void app_comout(app_s *app, int byte)
{
    unsigned char one = static_cast<unsigned char>(byte);
    sendAndEcho(app, &one, 1, Doubling::Data);
}

void app_bcomout(app_s *app, const void *bytes, int count)
{
    sendAndEcho(app, bytes, count, Doubling::Data);
}

void app_bcomout_raw(app_s *app, const void *bytes, int count)
{
    sendAndEcho(app, bytes, count, Doubling::Raw);
}

void _app_bcomout(app_s *app, const void *bytes, int count)
{
    sendAndEcho(app, bytes, count, Doubling::Data);
}

// What the character terminal itself sends (its replies, and the key strings
// of skey, which echoes them itself when asked) goes out without the
// session's echo: a reply shown as host input would be read by the terminal
// as a new request, and a key string would show twice.
void app_terminal_send(app_s *app, const void *bytes, int count)
{
    if (!app || !bytes || count <= 0)
        return;
    send(app, static_cast<const unsigned char *>(bytes), count, Doubling::Data);
}
