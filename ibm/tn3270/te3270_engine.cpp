// The 3270 engine's entry points: host records in, keys in (with the
// type-ahead queue that holds them while the keyboard is locked), and
// switching the engine to another model.
#include <cstdlib>
#include <cstring>

#include "ibm/fws.h"
#include "ibm/tn3270.h"
#include "support/trace.h"

namespace {

constexpr int kRecordGrowth = 8192;
// A host that never ends its record would otherwise grow the buffer without
// end; what passes this bound is dropped with a trace, and the engine waits
// for the next record.
constexpr int kRecordLimit = 1024 * 1024;

constexpr int kKeyReset = 1174;
constexpr int kKeyAttention = 1151;

bool validModel(int model)
{
    return model >= 1 && model <= 4;
}

bool queueEmpty(const te3270 *te)
{
    return te->KeyQueueHead == te->KeyQueueTail;
}

void queueKey(te3270 *te, int key)
{
    const int next = (te->KeyQueueTail + 1) % kTe3270KeyQueueSlots;
    if (next == te->KeyQueueHead)
        return;  // full: the key is dropped
    te->KeyQueue[te->KeyQueueTail] = key;
    te->KeyQueueTail = next;
}

void processKey(te3270 *te, int key)
{
    if (te->KeyboardLocked && key != kKeyReset && key != kKeyAttention) {
        RingBell(te, "keyboard locked");
        return;
    }
    tn3270_input(te, key);
}

}  // namespace

int tn3270_output(te3270 *te, const uint8_t *data, int count, int *sent)
{
    if (sent)
        *sent = 0;
    if (!te->In3270)
        return 0;
    // The rest of an oversized record is dropped as it arrives, its end
    // included, even when the end comes without bytes; the next record
    // starts after it.
    if (te->RecordDropping || (count > 0 && data && te->RecordFill > kRecordLimit - count)) {
        if (!te->RecordDropping)
            TE_Trace(0x100000, "tn3270_output: record of more than %d bytes dropped\n", kRecordLimit);
        te->RecordDropping = te->RecordComplete ? 0 : 1;
        te->RecordComplete = 0;
        te->RecordFill = 0;
        te->RecordConsumed = 0;
        return 0;
    }
    if (count > 0 && data) {
        if (te->RecordFill + count > te->RecordCapacity) {
            const int growth = count > kRecordGrowth ? count : kRecordGrowth;
            void *grown = std::realloc(te->RecordBuffer, static_cast<size_t>(te->RecordCapacity) + growth);
            if (!grown)
                return 0;
            te->RecordBuffer = static_cast<uint8_t *>(grown);
            te->RecordCapacity += growth;
        }
        std::memcpy(te->RecordBuffer + te->RecordFill, data, static_cast<size_t>(count));
        te->RecordFill += count;
    }
    if (!te->RecordComplete)
        return 0;
    te->RecordComplete = 0;
    // The erase, the WCC and the orders each hand their cells to the render
    // step; drawn as they come, one Erase/Write painted the screen three
    // times. The record draws once, at its end.
    ++te->RenderHold;
    const int held = te->ScreenHeld;
    if (te->RecordFill > 0)
        DataFromNetwork(te, te->RecordBuffer, te->RecordFill, 1);
    // A bad record stops the screen with its report (ExitString); the next
    // records must still be shown, so output resumes here.
    if (!held && te->ScreenHeld)
        ConnectScreen(te);
    // The record is consumed whole whatever the parser took of it: bytes left
    // behind (after a read command, or a header without a command) would
    // corrupt the next record.
    te->RecordFill = 0;
    te->RecordConsumed = 0;
    emu_flush_char_queue(te);
    --te->RenderHold;
    tn3270_render(te);
    return 0;
}

int emu_output(te3270 *te, int model, const uint8_t *data, int count, uint8_t *output, int *sent)
{
    (void)output;
    if (sent)
        *sent = 0;
    if (!te)
        return 0;
    if (validModel(model)) {
        const int shown = fws_showcaret(te, 0);
        tn3270_output(te, data, count, sent);
        if (shown)
            fws_showcaret(te, 1);
    }
    return te->OutRecordComplete || te->OutWrite != te->OutBuffer ? 1 : 0;
}

int emu_input(te3270 *te, int key)
{
    if (!te)
        return 1;
    if (!te->TypeAheadDisabled) {
        if (te->KeyboardLocked) {
            queueKey(te, key);
            return 1;
        }
        emu_flush_char_queue(te);
    }
    processKey(te, key);
    return 1;
}

void emu_flush_char_queue(te3270 *te)
{
    if (!te)
        return;
    while (!te->KeyboardLocked && !queueEmpty(te)) {
        const int key = te->KeyQueue[te->KeyQueueHead];
        te->KeyQueueHead = (te->KeyQueueHead + 1) % kTe3270KeyQueueSlots;
        if ((key & 0xFFFF) == 0)
            return;
        processKey(te, key);
    }
}

int emu_changeto(te3270 *te, int model)
{
    if (!te)
        return 0;
    if (model == te->EngineModel)
        return 1;
    if (!validModel(model))
        return 0;
    if (validModel(te->EngineModel))
        Finish3270(te);
    te->EngineModel = model;
    init_3270(te);
    // The restarted engine's buffers are empty: the window shows them so,
    // at the new size, instead of what the old model left there.
    if (te->TerminalReady) {
        clear(te);
        InvalidateScreen(te);
        Finish3270(te);
    }
    return 1;
}

void emu_end(te3270 *te, int model)
{
    if (te && validModel(model))
        Finish3270(te);
}

void emu_new_connection(te3270 *te)
{
    if (!te)
        return;
    // Keys typed ahead for the last host, and the lock its reply set, would
    // otherwise fill the next host's first screen and stay its lock.
    te->KeyQueueHead = te->KeyQueueTail = 0;
    te->AID = 0;
    te->SystemLockIndicator = 0;
    te->WaitIndicator = 0;
    te->InsertIndicator = 0;
    kybdlock_clr(te);
    te->KeyRead = te->KeyWrite = te->KeyBuffer;
    te->KeySequence = 0;
    te->KeyMapNode = te->KeyMapRoot;
    init_ctlr(te);
    // A reply or a record half taken belongs to the last host.
    te->ReplyWaiting = 0;
    te->OutWrite = te->OutBuffer;
    te->OutRecordComplete = 0;
    te->RecordFill = te->RecordConsumed = 0;
    te->RecordComplete = 0;
    te->RecordDropping = 0;
    // Whether records carry a TN3270E header is each host's own: a plain
    // TN3270 host after a TN3270E one would have its records dropped and
    // its replies framed with a header it never agreed to.
    te->TN3270EHeader = 0;
    te->TN3270EHeaderDue = 1;
}
