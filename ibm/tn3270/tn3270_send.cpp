// The send path: what the engine leaves in `OutBuffer` goes to the host
// through the context's host table, framed for Telnet and TN3270E.
#include "ibm/tn3270.h"
#include "ibm/tn3270_inbound.h"
#include "support/trace.h"

namespace {

constexpr uint8_t kTn3270eHeader[5] = {0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kIacEor[2] = {0xFF, 0xEF};
constexpr uint8_t kIacBrk[2] = {0xFF, 0xF3};

}  // namespace

void tn3270_send_attempt(te3270 *te)
{
    if (!te || !te->In3270 || !ibm_host_is_connected(te))
        return;
    if (te->OutWrite == te->OutBuffer)
        return;
    if (te->TN3270EHeader && te->TN3270EHeaderDue) {
        TE_Trace(TRACE_BLOCK_STREAM, "%s: (1) Sending TN3270-E header\n", "app_TN3270_tx_send_attempt");
        ibm_host_send(te, kTn3270eHeader, sizeof kTn3270eHeader);
        te->TN3270EHeaderDue = 0;
    }
    bool endOfRecord = false;
    if (te->OutRecordComplete) {
        te->OutRecordComplete = 0;
        te->TN3270EHeaderDue = 1;
        endOfRecord = true;
    }
    const int count = static_cast<int>(te->OutWrite - te->OutBuffer);
    TE_Trace(TRACE_BLOCK_STREAM, "app_TN3270_tx_send_attempt: (2) %d bytes\n", count);
    ibm_host_send(te, te->OutBuffer, count);
    if (endOfRecord)
        ibm_send_eor(te);
    te->OutWrite = te->OutBuffer;
    // A reply that found no room waits for this moment.
    if (te->ReplyWaiting)
        tn3270_send_reply(te);
}

void ibm_send_eor(te3270 *te)
{
    if (ibm_host_is_connected(te))
        ibm_host_send_raw(te, kIacEor, sizeof kIacEor);
}

void ibm_send_break(te3270 *te)
{
    if (ibm_host_is_connected(te))
        ibm_host_send_raw(te, kIacBrk, sizeof kIacBrk);
}

void tx_send(te3270 *te)
{
    TE_Trace(TRACE_BLOCK_STREAM, "%s\n", "tx_send");
    tn3270_send_attempt(te);
}
