// The character tables of the terminal: host input, display, keyboard and
// host output code pages, the three DEC mapping tables, and the national
// character-set index.
#include "src/lib/tcs/tcs_tables.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// Code pages fall back to the built-in table of their kind, so these fields
// are never null once set.
template <typename T> void loadCodePage(T *&field, int kind, const char *path, const char *name)
{
    if (field)
        TCSFreeTbl(field);
    field = static_cast<T *>(TCSLoadTbl(kind, path ? path : "", name ? name : ""));
}

// A mapping table is loaded only when both the file and the table are named:
// an unnamed table is unloaded.
void loadMapping(uint16_t *&field, int kind, const char *path, const char *name)
{
    if (field)
        TCSFreeTbl(field);
    field = nullptr;
    if (path && name)
        field = static_cast<uint16_t *>(TCSLoadTbl(kind, path, name));
}

}  // namespace

int TESetEmInCP(te_s *te, const char *path, const char *name)
{
    loadCodePage(te->incp, TCS_CP_TO_TCS, path, name);
    return 0;
}

int TESetVidCP(te_s *te, const char *path, const char *name)
{
    // A font slot that shares the display table keeps a pointer to it.
    for (vidfontslot &slot : te->fonts)
        if (slot.tableborrowed && slot.glyphtable == te->vidcp)
            slot.glyphtable = nullptr;
    loadCodePage(te->vidcp, TCS_TCS_TO_CP, path, name);
    vidForgetFontChoices(te);
    return 0;
}

int TESetKbdCP(te_s *te, const char *path, const char *name)
{
    loadCodePage(te->kbdcp, TCS_CP_TO_TCS, path, name);
    return 0;
}

int TESetEmOutCP(te_s *te, const char *path, const char *name)
{
    loadCodePage(te->outcp, TCS_TCS_TO_CP, path, name);
    if (path && *path && !TCS_IsUnicodeInitialized())
        TCS_UnicodeInit(path);
    return 0;
}

int TESetDECSGCP(te_s *te, const char *path, const char *name)
{
    loadMapping(te->decsg, TCS_DEC_SPECIAL, path, name);
    return 0;
}

int TESetDECMNCP(te_s *te, const char *path, const char *name)
{
    loadMapping(te->decmn, TCS_DEC_MULTINATIONAL, path, name);
    return 0;
}

int TESetVT100SGCP(te_s *te, const char *path, const char *name)
{
    loadMapping(te->vt100sg, TCS_VT100_SPECIAL, path, name);
    return 0;
}

int sl_charset(te_s *te, int n)
{
    if (n < 0 || n > 13) {
        TeError("sl_charset", 106, TE_ERR_CHARSET);
        return TE_ERR_CHARSET;
    }
    te->charset = n;
    if (te->capab & 0x20) {
        te->nrcmode = n != 0;
        te->csstate[9] = n;
    }
    return 0;
}
