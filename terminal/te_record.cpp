// The terminal record: creation with its defaults, binding an emulation, and
// destruction.
#include <cstdlib>
#include <cstring>

#include "src/lib/pgl/pgl.h"
#include "support/trace.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

void TeError(const char *function, int line, int error)
{
    TE_Trace(TRACE_ERRORS, "%s:%d error %d\n", function, line, error);
}

te_s *TESimpleInit(te_s *te, pgltagHWND *window)
{
    const char *path = te_codepage_path(te, 0);
    bool made = false;
    if (!te) {
        te = TEInit(nullptr, path, window);
        made = true;
    }
    if (!te)
        return nullptr;
    VidInit(te, te->hwnd);
    // A zero-filled record's 0 is not an open port.
    if (te->auxfd == 0)
        te->auxfd = -1;
    te->wantemul = EM_ANSI;
    te->fgrgb = 10;
    te->bgrgb = 11;
    // A record without an emulation or without cells cannot take host bytes:
    // the caller gets null, and a record made here is not left behind.
    if (!TeNew(te) || !te->cellbuf) {
        if (made)
            TEDestroy(te);
        return nullptr;
    }
    VidLoadFont(te, "DroidSansMono", path, "DroidSansMono.unf", -1, 0, 1);
    VidLoadFont(te, "DroidSansFallback", path, "DroidSansFallback.unf", -1, 0, 1);
    vidcurtype(te, 1, 0);
    vblink(te, 1);
    te->mbmode = 1;
    te->fontuse = 1;
    te->linechars = 1;
    return te;
}

te_s *TECreate(const te_host *host, pgltagHWND *window)
{
    auto *te = static_cast<te_s *>(std::calloc(1, sizeof(te_s)));
    if (!te)
        return nullptr;
    if (host)
        te->host = *host;
    // The host is in place before the record is filled: the code-page file
    // is the host's to name.
    if (!TEInit(te, te_codepage_path(te, 0), window) || !TESimpleInit(te, window)) {
        TEDestroy(te);
        return nullptr;
    }
    return te;
}

te_s *TEInit(te_s *te, const char *cppath, pgltagHWND *window)
{
    if (!te) {
        te = static_cast<te_s *>(std::calloc(1, sizeof(te_s)));
        if (!te)
            return nullptr;
    }
    teRGBFillDefault(te);
    // The new terminal's window is the one fonts are made for from now on.
    PGL_SetFocus(window);
    overlayInitialize(te);
    te->hwnd = window;

    te->sbbuf = te->sbend = nullptr;
    te->sbbytes = 0;
    te->resizeok = 1;
    te->vextend = 0;
    te->fitfont = 1;
    te->ansbtrig = 5;
    te->npages = TE_NPAGES;
    te->silencebel = 0;
    te->mask7def = 1;
    te->rettch = 13;

    TESetEmOutCP(te, cppath, "1250");
    TESetEmInCP(te, cppath, "1250");
    TESetKbdCP(te, cppath, "1250");
    TESetVidCP(te, cppath, "1250");
    te->decsg = te->decmn = te->vt100sg = nullptr;
    TESetDECSGCP(te, cppath, "VT200 Special Graphics Mapping");
    TESetDECMNCP(te, cppath, "VT200 Multinational Mapping");
    TESetVT100SGCP(te, cppath, "VT100 Special Graphics Mapping");

    lsetstr(&te->fontspec, "Term,7,13");
    te->colorset[0] = 15;
    te->colorset[17] = 2;
    te->colorlock = 0;

    setaux(te, 10);
    lfreestr(&te->auxpath);
    te->auxport = 0;
    te->auxbaud = 9600;
    te->auxparity = 0;
    te->auxbits = 8;
    te->auxstop = 1;
    te->auxdsrdtr = te->auxrtscts = te->auxxon = 0;

    te->wantemul = EM_ANSI;
    te->charset = 0;
    te->localecho = 0;
    te->bsdel = 1;

    te->blinkrun = 0;
    te->blinkphase = 0;
    te->blinkmask = CA_BLINK;
    std::memset(te->statwords, 0, sizeof te->statwords);
    te->curtype = 3;
    te->captbufk = -1;
    te->auxfd = -1;
    const uint8_t ibmsend[4] = {27, 0, 208, 0};
    std::memcpy(te->ibmsend, ibmsend, sizeof ibmsend);
    std::memset(te->emopts, 0, sizeof te->emopts);
    te->emopts[2] = 1;
    te->emopts[4] = 13;
    const uint8_t keys[6] = {11, 10, 12, 8, 30, 11};
    std::memcpy(te->emopts + 7, keys, sizeof keys);
    te->emopts[54] = 27;
    te->emopts[55] = 93;
    te->emopts[56] = 63;
    te->wyflag = 0;

    te->ucontext = tavInitializeUnicodeContext(te->ucontext);

    for (prchannel &channel : te->prch) {
        channel.lines = 0;
        channel.columns = 0;
        channel.stopbyte = 0;
        channel.stopmode = 0;
        lfreestr(&channel.name);
    }

    te->yinset = 2;
    te->xinset = 5;
    te->yorigin = 2;
    te->xorigin = 5;
    te->redrawbg = 0;
    te->urlattr = 0xff200000ull;

    sbrelease(te);
    sbinit(te, TE_SBROWS);
    sbreset(te);
    return te;
}

void TEDestroy(te_s *te)
{
    if (!te)
        return;
    EmClose(te);
    qfree(&te->vidq);
    delete te->ucontext;
    te->ucontext = nullptr;
    std::free(te);
}

int TESetEmulation(te_s *te, int id)
{
    if (id == EM_VT102)
        id = EM_VT100;
    else if (id == EM_IB3101)
        id = EM_IBM3101;
    bool accepted = (id >= 0 && id <= EM_TTY) || (id >= EM_VT420 && id <= EM_MAC);
    if (!accepted) {
        TE_Trace(0x50, "%s: emulator type %d out of range (2088)\n", "TESetEmulation", id);
        TeError("TESetEmulation", 381, TE_ERR_EMULATION);
        return TE_ERR_EMULATION;
    }
    te->wantemul = id;
    if (id != te->emulation)
        FixMyEmulator(te);
    EmReset(te, id);
    return 0;
}

int TEResetForNewHost(te_s *te)
{
    // The hard reset of an emulation change, which also gives back the
    // terminal a host's own switches left (VT52 mode): the modes, character
    // sets, margins, tab stops, programmed keys and reply encodings an
    // earlier host set would otherwise shape what the next one sends and
    // receives.
    int result = TESetEmulation(te, te->wantemul);
    if (result != 0)
        return result;
    // The pages not shown (an alternate screen left on) still hold the
    // earlier host's text, which the next host would show by selecting
    // them: blank, as a new window's, when next shown. The scrollback stays.
    for (int i = 0; i < TE_NPAGES; ++i)
        if (te->pages[i] && i != te->curpage)
            te->pages[i]->unshown = 1;
    vclear(te);
    return 0;
}
