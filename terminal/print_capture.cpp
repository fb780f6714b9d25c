// Print channels, capture and the auxiliary port.
#include "terminal/te.h"
#include "terminal/te_print.h"

// No channel can be opened yet: every open request is refused (1).
int setprint(te_s *te, int kind)
{
    prchannel &channel = te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)];
    // A sequence under way is looked at again by the parser's general path.
    te->plainseq = 0;
    if (kind == 0 || kind == 1 || kind == 16) {
        channel.state = kind == 1 ? channel.state : 0;
        return 0;
    }
    return 1;
}

int chprint(te_s *te, int n)
{
    return n;
}

void tprint(te_s *te, int byte) {}

int setcapt(te_s *te, int mode)
{
    return mode == 0 ? 0 : 1;
}

void capture(te_s *te, int byte) {}

FILE *cpopen(te_s *te, const char *name, int type, int isprint)
{
    return nullptr;
}

int cpclose(te_s *te, FILE *file, int type, int isprint)
{
    return 0;
}

int setaux(te_s *te, int bits)
{
    if (bits & 0x2)
        te->auxroute &= ~0x1;
    if (bits & 0x1)
        te->auxroute |= 0x1;
    if (bits & 0x8)
        te->auxroute &= ~0x4;
    if (bits & 0x4)
        te->auxroute |= 0x4;
    return te->auxroute;
}

bool useAuxPort(te_s *te)
{
    return (te->auxport || (te->auxpath && *te->auxpath)) && te->auxbaud && te->auxbits;
}

// Without an open port the byte is dropped.
int te_aux_send_char(te_s *te, int byte)
{
    return 0;
}

int te_aux_open_port(te_s *te)
{
    return -1;
}

void te_aux_close_port(te_s *te) {}

int te_aux_write_char(te_s *te, int byte)
{
    return 0;
}
