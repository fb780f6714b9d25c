// The 5250 data stream from the host under any records: every opcode, order
// and command, rows and columns anywhere, orders and commands cut short.
// Nothing is read or written outside the session's buffers, and after every
// record the buffer addresses
// and the field table are sound. A record may hold several commands that
// reply (Read Screen, the query), but it gets at most one negative response,
// and nothing is sent after it.
//
// Input: one byte of set-up (the model index, 0 to 2, modulo 3), then the
// records, header included, each ended by IAC EOR (0xFF 0xEF) as the host
// frames them; 0xFF 0xFF is a data byte 0xFF.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ibm/ibm_host.h"
#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Counter {
    int records = 0;
    int errors = 0;
    bool after_error = false;  // something was sent after a negative response
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The window layer's application object, which the alarm needs.
    static bool ready = (winfreepgl(wininit(nullptr)), true);
    (void)ready;
    if (size < 1)
        return 0;
    te3270 *te = TE5250Init(nullptr, nullptr);
    auto *control = static_cast<CTe5250Ctrl *>(te->owner);
    control->m_ModelIndex = data[0] % 3;
    Counter counter;
    IbmHost host;
    host.send = [](void *owner, const uint8_t *bytes, int count) {
        auto *self = static_cast<Counter *>(owner);
        if (self->errors)
            self->after_error = true;
        if (count >= 10 && (bytes[7] & 0x80))
            ++self->errors;
    };
    host.send_raw = [](void *owner, const uint8_t *, int) { ++static_cast<Counter *>(owner)->records; };
    te->owner = &counter;
    te->host = &host;
    {
        CSesStruct session(control);
        session.ChangeEmulation();
        CDataStream stream(&session);
        std::vector<uint8_t> record;
        auto feed = [&]() {
            if (record.size() > CSesStruct::kRecordBufferSize)
                record.resize(CSesStruct::kRecordBufferSize);
            if (!record.empty())
                std::memcpy(session.m_RecordBuffer, record.data(), record.size());
            session.m_RecordCursor = session.m_RecordBuffer + record.size();
            counter.errors = 0;
            counter.after_error = false;
            stream.DoReadMessage(1);
            check(counter.errors <= 1 && !counter.after_error);
            check(session.m_RecordCursor == session.m_RecordBuffer);
            check(session.m_LastAddress == session.m_CurSize.columns * session.m_CurSize.rows - 1);
            check(session.m_BufferAddress >= -1 && session.m_BufferAddress <= session.m_LastAddress + 1);
            check(session.m_FieldTable->Sound());
            record.clear();
        };
        for (size_t i = 1; i < size; ++i) {
            if (data[i] == 0xFF && i + 1 < size) {
                ++i;
                if (data[i] == 0xEF) {
                    feed();
                    continue;
                }
            }
            record.push_back(data[i]);
        }
        feed();
    }
    te->owner = control;
    delete static_cast<CIteControl *>(control);
    return 0;
}
