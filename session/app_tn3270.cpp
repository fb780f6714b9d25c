// The 3270 send path and screen text on the session's side: thin calls down
// into the engine, which frames records through the host table the session
// filled (its data through _app_bcomout, its Telnet commands through
// app_bcomout_raw).
#include "session/app_tn3270.h"

#include "ibm/te3270.h"
#include "ibm/tn3270_inbound.h"
#include "ibm/tn3270_local.h"
#include "net/tav_connection.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_keys.h"

namespace {

// The 3270 engine's own calls (its send path, the banner, its locale) have
// no counterpart in the other terminals.
te3270 *engineOf(app_s *app)
{
    return app && app->family == APP_FAMILY_3270 ? app_3270(app) : nullptr;
}

}  // namespace

void app_TN3270_tx_send_attempt(app_s *app, int)
{
    if (te3270 *te = engineOf(app))
        tn3270_send_attempt(te);
}

void app_sendeor(app_s *app)
{
    static const unsigned char kIacEor[2] = {0xFF, 0xEF};
    if (app && app->connection && app->connection->IsConnected())
        app_bcomout_raw(app, kIacEor, sizeof kIacEor);
}

void _app_sendeor(void *app)
{
    app_sendeor(static_cast<app_s *>(app));
}

int TN3270_PutToEmulator(app_s *app, const std::string &prefix, const std::string &text)
{
    te3270 *te = engineOf(app);
    return te ? tn3270_put_to_emulator(te, prefix, text) : 0;
}

void app_TN3270_WriteToEmulator(app_s *app, int colour, int row, int col, const char *text)
{
    if (te3270 *te = engineOf(app))
        tn3270_write_to_emulator(te, colour, row, col, text);
}

void app_setemoutcp_ibm(app_s *app, const std::string &, const std::string &name)
{
    if (te3270 *te = engineOf(app))
        te->IBMLocale = tn3270_locale_for_codepage(name);
}
