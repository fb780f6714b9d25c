// The calls through a context's host table; without a table or an entry the
// context behaves as a session that is not connected.
#include "ibm/ibm_host.h"
#include "ibm/te3270.h"

void ibm_host_send(te3270 *te, const uint8_t *bytes, int count)
{
    if (te && te->host && te->host->send && bytes && count > 0)
        te->host->send(te->owner, bytes, count);
}

void ibm_host_send_raw(te3270 *te, const uint8_t *bytes, int count)
{
    if (te && te->host && te->host->send_raw && bytes && count > 0)
        te->host->send_raw(te->owner, bytes, count);
}

bool ibm_host_is_connected(const te3270 *te)
{
    return te && te->host && te->host->is_connected && te->host->is_connected(te->owner);
}

std::string ibm_host_codepage_path(const te3270 *te, int ibm)
{
    if (!te || !te->host || !te->host->codepage_path)
        return std::string();
    return te->host->codepage_path(te->owner, ibm);
}
