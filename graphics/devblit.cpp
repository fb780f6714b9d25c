// Blits: frame copies and inverts, and text masks drawn piece by piece through
// the clip region of the destination.
#include "graphics/devblit.h"

#include "graphics/clipping.h"

#include <algorithm>

// Copies frames and draws masks through the destination's clip region. GdConversionBlit chooses a
// device procedure by the mask's data format, while GdBlit builds its own record after cutting the
// rectangle to the source device. Both end in GdConvBlitInternal, which runs the procedure once
// for a wholly visible area, or once for each clip rectangle that overlaps it. The pieces are
// passed by rewriting the shared record, whose position and size are put back at the end.
ZQBlitProc GdFindConvBlit(ZQDEVICE *psd, int32_t data_format, int32_t op)
{
    if (!psd)
        return nullptr;
    switch (data_format) {
    case ZQIF_ALPHABYTE: return psd->BlitBlendMaskAlphaByte;
    case ZQIF_MONOWORDMSB: return psd->BlitCopyMaskMonoWordMSB;
    default: return nullptr;
    }
}

void GdConversionBlit(ZQDEVICE *psd, ZQBLITREC *gc)
{
    if (!psd || !gc)
        return;
    ZQBlitProc proc = GdFindConvBlit(psd, gc->data_format, gc->op);
    // An unsupported format or an empty device slot draws nothing and leaves the caller's record
    // untouched.
    if (!proc)
        return;
    gc->dst_pitch = psd->pitch;
    gc->dst_data = psd->addr;
    gc->srcpsd = nullptr;
    GdConvBlitInternal(psd, gc, proc);
}

void GdConvBlitInternal(ZQDEVICE *psd, ZQBLITREC *gc, ZQBlitProc proc)
{
    ZQSCREENSTATE *s = psd ? psd->screen : nullptr;
    if (!s || !gc || !proc || gc->width <= 0 || gc->height <= 0)
        return;
    // Every piece is computed from these copies, because the loop below overwrites the same fields
    // in gc.
    const int32_t dstx = gc->dstx;
    const int32_t dsty = gc->dsty;
    const int32_t width = gc->width;
    const int32_t height = gc->height;
    const int32_t srcx = gc->srcx;
    const int32_t srcy = gc->srcy;
    const int64_t right = static_cast<int64_t>(dstx) + width;
    const int64_t bottom = static_cast<int64_t>(dsty) + height;
    // GdClipArea takes inclusive corners, hence the minus one. The sums are 64-bit because
    // position plus width can exceed the int32_t range.
    const int answer = GdClipArea(psd, dstx, dsty, static_cast<int32_t>(std::min<int64_t>(right - 1, INT32_MAX)),
                                  static_cast<int32_t>(std::min<int64_t>(bottom - 1, INT32_MAX)));
    if (answer == CLIP_INVISIBLE)
        return;
    ZQDEVICE *other = gc->srcpsd && gc->srcpsd != psd ? gc->srcpsd : nullptr;
    GdCheckCursor(psd, dstx, dsty, static_cast<int32_t>(right - 1), static_cast<int32_t>(bottom - 1));
    if (other)
        GdCheckCursor(other, srcx, srcy, srcx + width - 1, srcy + height - 1);
    if (answer == CLIP_VISIBLE) {
        proc(psd, gc);
    } else if (s->clipregion) {
        const ZQREGION *rgn = s->clipregion;
        for (int32_t i = 0; i < rgn->count; ++i) {
            const ZQRECT &r = rgn->rects[i];
            // Each piece is also cut to the screen: a clip rectangle is not
            // bound to lie inside it.
            const int64_t left = std::max<int64_t>({r.left, dstx, 0});
            const int64_t top = std::max<int64_t>({r.top, dsty, 0});
            const int64_t pieceRight = std::min<int64_t>({r.right, right, psd->xres});
            const int64_t pieceBottom = std::min<int64_t>({r.bottom, bottom, psd->yres});
            if (pieceRight - left <= 0 || pieceBottom - top <= 0)
                continue;
            gc->dstx = static_cast<int32_t>(left);
            gc->dsty = static_cast<int32_t>(top);
            gc->width = static_cast<int32_t>(pieceRight - left);
            gc->height = static_cast<int32_t>(pieceBottom - top);
            // The source moves by as much as the piece's left edge did: with dstx 10, srcx 0,
            // width 20 and a clip rectangle spanning 15 to 25, the piece has dstx 15, srcx 5 and
            // width 10.
            gc->srcx = static_cast<int32_t>(srcx + (left - dstx));
            gc->srcy = static_cast<int32_t>(srcy + (top - dsty));
            proc(psd, gc);
        }
    }
    GdFixCursor(psd);
    if (other)
        GdFixCursor(other);
    gc->dstx = dstx;
    gc->dsty = dsty;
    gc->width = width;
    gc->height = height;
    gc->srcx = srcx;
    gc->srcy = srcy;
}

void GdBlit(ZQDEVICE *dstpsd, int32_t dstx, int32_t dsty, int32_t width, int32_t height, ZQDEVICE *srcpsd, int32_t srcx,
            int32_t srcy, int32_t op)
{
    if (!dstpsd || !srcpsd || !dstpsd->FrameBlit || srcpsd->data_format != dstpsd->data_format)
        return;
    if (width <= 0 || height <= 0)
        return;
    // Cut the source rectangle to the source device, moving the destination
    // with it; computed wide so that no coordinate can wrap.
    int64_t sx = srcx, sy = srcy, dx = dstx, dy = dsty, w = width, h = height;
    // With srcx -3, dstx 5 and width 10, this leaves sx 0, dx 8 and w 7.
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    // A source start at or beyond the edge makes w zero or negative, which the test below rejects.
    if (sx + w > srcpsd->xres)
        w = srcpsd->xres - sx;
    if (sy + h > srcpsd->yres)
        h = srcpsd->yres - sy;
    // Only the upper bound needs testing, since the cuts above can only increase dx and dy.
    if (w <= 0 || h <= 0 || dx > INT32_MAX || dy > INT32_MAX)
        return;

    ZQBLITREC gc{};
    gc.op = op;
    gc.data_format = dstpsd->data_format;
    gc.width = static_cast<int32_t>(w);
    gc.height = static_cast<int32_t>(h);
    gc.dstx = static_cast<int32_t>(dx);
    gc.dsty = static_cast<int32_t>(dy);
    gc.srcx = static_cast<int32_t>(sx);
    gc.srcy = static_cast<int32_t>(sy);
    gc.src_pitch = srcpsd->pitch;
    GdFillBlitColors(dstpsd, &gc);
    gc.src_data = srcpsd->addr;
    gc.dst_data = dstpsd->addr;
    gc.dst_pitch = dstpsd->pitch;
    gc.srcpsd = srcpsd;
    gc.src_xres = srcpsd->xres;
    gc.src_yres = srcpsd->yres;
    // The destination is clipped in here; pieces only shrink the rectangle, so source reads stay
    // within the bounds cut above.
    GdConvBlitInternal(dstpsd, &gc, dstpsd->FrameBlit);
}
