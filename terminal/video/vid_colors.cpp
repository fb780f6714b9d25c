#include "terminal/te.h"
#include "src/lib/pgl/pgl.h"
#include "src/lib/pgl/pgl_objects.h"
#include "terminal/te_video.h"
#include "terminal/video/video.h"

// The video layer's side of colours: the attribute word in force and the
// physical colours it stands for.
void VidSetAttr(te_s *te, uint64_t word)
{
    if (!te->vidactive || word == te->curattr)
        return;
    // What is queued was written in the old attribute: it is drawn first, or
    // the change waits in the queue with the line feeds before it.
    bool queued = te->outp && vidCanQueueChange(te);
    if (queued)
        vidQueueChangeBegin(te);
    else if (te->outp)
        ttflush(te);
    uint64_t colour = word & CA_COLOR;
    if (colour != te->physcolor) {
        PhysSetColor(te, colour);
        te->physcolor = colour;
    }
    uint64_t attrPart = word & ~static_cast<uint64_t>(CA_CHARBITS);
    if (attrPart != te->physattr) {
        te->physattr = attrPart;
        PhysSetAttr(te, word);
    }
    te->curattr = word;
    if (queued)
        vidQueueChangeEnd(te);
}

te_s *PhysSetColor(te_s *te, uint64_t colour)
{
    te->physcolors = colour;
    te->fgrgb = te->rgbmap[(colour >> 24) & 0xf];
    te->bgrgb = te->rgbmap[(colour >> 28) & 0xf];
    // A held screen draws nothing; the pen is made again at the release.
    if (te->vidhold)
        return te;
    // The pen is the terminal's own and selected into no device context:
    // coloured words take it in their colour without a new object each.
    if (te->fgpen && te->fgpen->payload) {
        static_cast<pgltagPEN *>(te->fgpen->payload)->color = te->fgrgb | PGL_OPAQUE;
        return te;
    }
    PGL_DeleteObject(te->fgpen);
    te->fgpen = PGL_CreatePen(0, 1, te->fgrgb);
    return te;
}
