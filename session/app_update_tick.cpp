// The session's periodic tick and the window layer's paint, sync and timer
// requests.
#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "net/tav_connection.h"
#include "session/app_engine.h"
#include "session/app_connect.h"
#include "session/app_hostdata.h"
#include "session/app_mqtt.h"
#include "session/app_neutral_calls.h"
#include "terminal/te.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

void app_set_tick_observer(app_s *app, app_tick_observer observer)
{
    if (app)
        app->env.tick_observer = observer;
}

void app_update_timer(app_s *app)
{
    if (!app || app->closing || app->update_guard)
        return;
    app->update_guard = true;
    if (app->env.tick_observer)
        app->env.tick_observer(app);
    app_mqtt_sync(app);
    app_screen_process(app, 0);
    if (app->closing) {
        app->update_guard = false;
        return;
    }
    if (app->fd == -2) {
        app_continue_connection(app);
    } else {
        app_delete_previous_connection(app);
        bool readNow = app_release_held_screen(app);
        if (TavConnection *connection = app->connection) {
            // A TLS handshake step may show a dialog.
            AppConnectionCall call(connection);
            connection->KeepAliveCheck();
        }
        if (app_te(app))
            prcheckpause(app_te(app));
        // Bytes the connection took from the socket but has not handed out
        // wake no notifier: a read that stopped at its budget left them.
        if (app->connection && app->connection->HasData() > 0)
            readNow = true;
        // Nor do bytes a read left for the terminal when its time was up, nor
        // the end of a connection that came with no byte left on its socket.
        if (!app->host_pending.empty() || app_connection_ended_unseen(app))
            readNow = true;
        if (readNow && !app->closing)
            app_oncom(app);
    }
    app->update_guard = false;
}

bool app_release_held_screen(app_s *app)
{
    if (!app_is_holding_data(app))
        return false;
    app_set_holding_data(app, false);
    app_onpaint(app);
    app_onsync(app);
    return true;
}

void app_onpaint(app_s *app)
{
    if (!app)
        return;
    app_engine_of(app).paint();
}

void app_onsync(app_s *app)
{
    if (app && app_te(app))
        vidsync(app_te(app));
}
