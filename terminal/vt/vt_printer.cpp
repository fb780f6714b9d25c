// The printer controller of the ANSI/VT family: while the current print
// channel is in auto-print or controller mode every host byte passes here
// first, and CSI 4 i (ESC X on the VT52) ends controller mode.
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/vt.h"

namespace {

constexpr int kESC = 0x1b, kCSI = 0x9b;

// Print channel state bit: auto print shows the byte as well.
constexpr int kPrintAuto = 0x2;

prchannel &currentChannel(te_s *te)
{
    return te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)];
}

// In a UTF-8 session a byte of 0x80 and above is part of a character (0x9B
// ends "Û", say), never an 8-bit control.
bool utf8Session(const te_s *te)
{
    return (te->mbmode & 0xf) == 1 && te->ucontext;
}

}  // namespace

void vtcontroller(te_s *te)
{
    // The filter starts empty: an escape begun before a reset or a closed
    // channel must not be replayed into the next job.
    te->rqsbuf[0] = 0;
    setprint(te, 4);
}

int vtprnctl(te_s *te, int b)
{
    prchannel &channel = currentChannel(te);
    int shown = channel.state & kPrintAuto;
    bool toCapture = channel.type == 6;
    auto replay = [&](const char *text) {
        if (!toCapture)
            for (; *text; ++text)
                tprint(te, static_cast<unsigned char>(*text));
    };
    auto endController = [&]() {
        te->emstate = VT_GROUND;
        te->rqsbuf[0] = 0;
        setprint(te, 1);
        return 0;
    };
    for (;;) {
        switch (te->rqsbuf[0]) {
        case 0:
            if (b == kESC) {
                te->rqsbuf[0] = 1;
            } else if (b == kCSI && te->vtlevel == 2 && !isSubtype(te, VT_SUB_VT52) && !utf8Session(te)) {
                te->rqsbuf[0] = 2;
            } else {
                tprint(te, b);
            }
            return shown;
        case 1:
            if (b == 'X' && isSubtype(te, VT_SUB_VT52))
                return endController();
            if (b == '[' && !isSubtype(te, VT_SUB_VT52)) {
                te->rqsbuf[0] = 2;
                return shown;
            }
            te->rqsbuf[0] = 0;
            tprint(te, kESC);
            tprint(te, b);
            return shown;
        case 2:
            if (b == '4' || b == '6' || b == '8') {
                te->rqsbuf[0] = static_cast<uint8_t>(b == '4' ? 3 : b == '6' ? 4 : 5);
                return shown;
            }
            te->rqsbuf[0] = 0;
            replay("\x1b[");
            continue;
        case 3:
        case 4:
        case 5: {
            if (b == 'i')
                return endController();
            // The digit as it came: ESC [ 6 z reaches the printer as itself.
            static const char *const kBegun[] = {"\x1b[4", "\x1b[6", "\x1b[8"};
            const char *begun = kBegun[te->rqsbuf[0] - 3];
            te->rqsbuf[0] = 0;
            replay(begun);
            continue;
        }
        default: te->rqsbuf[0] = 0; continue;
        }
    }
}
