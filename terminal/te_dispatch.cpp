// Emulation dispatch: the family function tables, the id tables, binding a
// record to its emulation, the host byte entry, owned strings and replies.
#include <cstdlib>
#include <cstring>

#include "terminal/te.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/families/tty.h"
#include "terminal/vt.h"

const emproc ansiproc = {ansiemout, ansiemkey, ansiemblk, ansieminit};
const emproc ttyproc = {ttyemout, ttyemkey, ttyemblk, ttyeminit};

// Searched from the first row; the order is the one the session settings list.
const telistrow telist[] = {
    {EM_ADM1, &wy50proc},      {EM_ANSI, &ansiproc},       {EM_AT386, &ansiproc},  {EM_IBM3101, &ib31proc},
    {EM_IBM3151, &ib31proc},   {EM_IBM3151_25, &ib31proc}, {EM_PCTERM, &pcproc},   {EM_SCOANSI, &ansiproc},
    {EM_TTY, &ttyproc},        {EM_TVI912, &wy50proc},     {EM_TVI925, &wy50proc}, {EM_TVI950, &wy50proc},
    {EM_WYSE50, &wy50proc},    {EM_WYCOL, &wy50proc},      {EM_ADDSVP, &wy50proc}, {EM_WYSE60, &wy60proc},
    {EM_WYSE60_25, &wy60proc}, {EM_VT100, &ansiproc},      {EM_VT220, &ansiproc},  {EM_VT220_7, &ansiproc},
    {EM_VT320, &ansiproc},     {EM_VT320_7, &ansiproc},    {EM_VT420, &ansiproc},  {EM_LINUX, &ansiproc},
    {EM_VT52, &ansiproc},      {EM_MAC, &ansiproc},        {0, nullptr},
};

// Terminal name handed to the family's initialise entry, by emulation id.
const char *const tl_emulate[EM_IDCOUNT] = {
    "",        "VT320",   "VT320-7",    "VT220",  "VT220-7", "VT100",  "VT52",   "ANSI",   "AT386",
    "SCOANSI", "WYSE60",  "WYSE60-25",  "PCTERM", "TVI950",  "WYSE50", "TVI925", "TVI912", "ADM1",
    "IBM3101", "IBM3151", "IBM3151-25", "TTY",    "VT102",   "IB3101", "",       "",       "",
    "",        "",        "",           "",       "VT420",   "LINUX",  "WYCOL",  "ADDSVP", "MAC",
};

// Emulation id for each index of the session's emulation setting; 22-23 are
// 5250 and 24-27 3270 sessions, which never reach the character terminal.
const int terminals[] = {17, 7,  8,  18, 12, 9,  21, 16, 15, 13, 5, 32, 3,  4,  1, 2,
                         31, 14, 10, 11, 19, 20, 0,  0,  31, 0,  0, 0,  34, 33, 35};
const int terminal_count = sizeof terminals / sizeof terminals[0];

namespace {

const emproc *findEmulation(int id)
{
    for (const telistrow *row = telist; row->id != 0; ++row)
        if (row->id == id)
            return row->proc;
    return nullptr;
}

}  // namespace

int TeNew(te_s *te)
{
    const emproc *proc = findEmulation(te->wantemul);
    if (!proc)
        return 0;
    te->proc = proc;
    te->emulation = te->wantemul;
    EmNew(te, te->emulation);
    return 1;
}

void FixMyEmulator(te_s *te)
{
    const emproc *proc = findEmulation(te->wantemul);
    if (!proc)
        return;
    te->proc = proc;
    te->emulation = te->wantemul;
}

void TEemout(te_s *te, int byte)
{
    if (te->proc && te->proc->emout)
        te->proc->emout(te, byte);
}

const char *TEemkey(te_s *te, int key)
{
    if (te->proc && te->proc->emkey)
        return te->proc->emkey(te, key);
    return nullptr;
}

int TEeminit(te_s *te, const char *name)
{
    if (te->proc && te->proc->eminit)
        return te->proc->eminit(te, name);
    return -1;
}

namespace {

// A host byte while capture or the auxiliary port is on.
__attribute__((noinline)) void ttyoutRouted(te_s *te, int byte)
{
    if (te->castat == 2 && !(te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)].state & 0x4))
        capture(te, byte & 0xff);
    if (te->auxroute) {
        te_aux_send_char(te, byte & 0xff);
        return;
    }
    TEemout(te, byte);
}

}  // namespace

void ttyout(te_s *te, int byte)
{
    if (te->castat == 2 || te->auxroute) {
        ttyoutRouted(te, byte);
        return;
    }
    // The emulation's output entry, called directly: this is every host byte.
    const emproc *proc = te->proc;
    if (proc && proc->emout)
        proc->emout(te, byte);
}

void dispcapt(te_s *te, int byte)
{
    if (byte == te->ansbtrig && te->answerback && *te->answerback) {
        svcmd(te, te->answerback);
        return;
    }
    if (te->mask7)
        byte &= 0x7f;
    ttyout(te, byte);
}

void svcmd(te_s *te, const char *text)
{
    if (!text)
        return;
    for (const char *p = text; *p; ++p)
        comout(te, static_cast<unsigned char>(*p));
}

void dcomout(te_s *te, int byte)
{
    comout(te, byte);
}

int lsetstr(char **slot, const char *text)
{
    if (text && text == *slot)
        return 0;
    char *copy = nullptr;
    if (text) {
        size_t length = std::strlen(text);
        copy = static_cast<char *>(std::malloc(length + 1));
        if (!copy)
            return 1;
        std::memcpy(copy, text, length + 1);
    }
    std::free(*slot);
    *slot = copy;
    return copy ? 0 : 1;
}

const char *lgetstr(const char *text)
{
    return text ? text : "";
}

int lfreestr(char **slot)
{
    return lsetstr(slot, nullptr);
}
