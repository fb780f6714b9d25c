// Video fonts: the slots of font objects the characters are drawn with.
#include "terminal/te.h"

void VidLoadFont(te_s *te, const char *face, const char *cppath, const char *table, int slot, int style,
                 int keepshape)
{
}

void vidDeleteFont(te_s *te, int slot) {}

void vidUnloadFonts(te_s *te)
{
    te->hcurfont = nullptr;
    te->curfont = -1;
}

void vidResizeFonts(te_s *te, int width, int height) {}

pgltagGDIOBJ *vidDetermineFont(te_s *te, int slot)
{
    return nullptr;
}

uint16_t vidSetInuseFont(te_s *te, chattr cell)
{
    return static_cast<uint16_t>(cell & 0xffff);
}
