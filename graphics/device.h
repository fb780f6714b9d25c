// The records every part of the graphics engine works on: rectangles, the
// device with its procedure slots, the pixel-procedure table, the screen
// information, the blit record, and the process-wide drawing state with its
// setters. Main (GUI) thread only; nothing here is locked.
#pragma once

#include <cstdint>

// The frame buffer is shown without copying as a Qt ARGB32 image, whose pixel
// word is blue, green, red, alpha in memory only on a little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the frame buffer layout (bytes blue, green, red, alpha) needs a little-endian host");

struct ZQDEVICE;
struct ZQBLITREC;
struct ZQDEVINFO;
struct ZQREGION;
struct ZQFONTREC;
struct ZQSCREENSTATE;

// Right and bottom are exclusive: the rectangle covers left <= x < right and
// top <= y < bottom.
struct ZQRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Device flag bits.
enum : uint32_t {
    PSF_ONSCREEN = 0x1,    // the device is a screen
    PSF_OWNSFRAME = 0x10,  // the device allocated its frame memory and frees it on close
    PSF_ZEROFRAME = 0x20,  // the frame is fresh zero pages, never written (cleared by GdOpenScreen)
};

enum : int32_t {
    ZQPORTRAIT_NONE = 0,
};

// Pixel type and data format codes of the one frame format of this system,
// and the source formats the blits take.
enum : int32_t {
    ZQPF_TRUECOLOR8888 = 8,    // pixel type: 32-bit BGRA
    ZQIF_BGRA8888 = 0x10080,   // 32-bit pixels, bytes blue, green, red, alpha
    ZQIF_MONOWORDMSB = 0xa41,  // 1-bit mask in 16-bit words, bit 15 leftmost
    ZQIF_ALPHABYTE = 0x188,    // 8-bit coverage mask
};

// Blit operation codes.
enum : int32_t {
    ZQROP_COPY = 0,
    ZQROP_XOR_FGBG = 9,    // invert the destination (the source is not read)
    ZQROP_BLENDFGBG = 33,  // blend the foreground by an 8-bit coverage mask
};

// Drawing mode and fill mode (only these are used).
enum : int32_t {
    ZQMODE_COPY = 0,
    ZQFILL_SOLID = 0,
};

// Pixel-procedure slots. Rectangles handed to them have both corners inclusive.
typedef void (*ZQDrawPixelProc)(ZQDEVICE *psd, int32_t x, int32_t y, uint32_t pixel);
typedef uint32_t (*ZQReadPixelProc)(ZQDEVICE *psd, int32_t x, int32_t y);
typedef void (*ZQDrawHorzLineProc)(ZQDEVICE *psd, int32_t x1, int32_t x2, int32_t y, uint32_t pixel);
typedef void (*ZQDrawVertLineProc)(ZQDEVICE *psd, int32_t x, int32_t y1, int32_t y2, uint32_t pixel);
typedef void (*ZQFillRectProc)(ZQDEVICE *psd, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pixel);
typedef void (*ZQBlitProc)(ZQDEVICE *psd, ZQBLITREC *gc);

// Device procedures.
typedef ZQDEVICE *(*ZQOpenProc)(ZQDEVICE *templ);
typedef void (*ZQCloseProc)(ZQDEVICE *psd);
typedef void (*ZQSetPaletteProc)(ZQDEVICE *psd, int first, int count, const void *palette);
typedef void (*ZQGetScreenInfoProc)(ZQDEVICE *psd, ZQDEVINFO *info);
typedef void (*ZQUpdateProc)(ZQDEVICE *psd, int32_t x, int32_t y, int32_t width, int32_t height);
typedef void (*ZQUnusedProc)(void);

// One table of 16 pixel procedures for one pixel format and orientation.
struct ZQSUBDRIVER {
    ZQDrawPixelProc DrawPixel;
    ZQReadPixelProc ReadPixel;
    ZQDrawHorzLineProc DrawHorzLine;
    ZQDrawVertLineProc DrawVertLine;
    ZQFillRectProc FillRect;
    ZQBlitProc BlitFallBack;
    ZQBlitProc FrameBlit;
    ZQBlitProc FrameStretchBlit;
    ZQBlitProc BlitCopyMaskMonoByteMSB;
    ZQBlitProc BlitCopyMaskMonoByteLSB;
    ZQBlitProc BlitCopyMaskMonoWordMSB;
    ZQBlitProc BlitBlendMaskAlphaByte;
    ZQBlitProc BlitCopyRGBA8888;
    ZQBlitProc BlitSrcOverRGBA8888;
    ZQBlitProc BlitCopyRGB888;
    ZQBlitProc BlitStretchRGBA8888;
};

// The device record (`psd` wherever an engine call takes it).
struct ZQDEVICE {
    uint32_t flags;
    int32_t xres;
    int32_t yres;
    int32_t planes;
    int32_t bpp;
    int32_t data_format;
    int32_t pitch;
    uint32_t reserved0;
    uint8_t *addr;
    int32_t palette_size;
    void *palette;
    uint32_t reserved1;
    int32_t fb_width;
    int32_t fb_height;
    int32_t size;
    int32_t ncolors;
    int32_t pixel_type;
    ZQFONTREC *fonts;

    ZQOpenProc Open;
    ZQCloseProc Close;
    ZQSetPaletteProc SetPalette;
    ZQGetScreenInfoProc GetScreenInfo;
    ZQUnusedProc AllocateMemGC;
    ZQUnusedProc MapMemGC;
    ZQUnusedProc FreeMemGC;
    ZQUnusedProc SetPortrait;
    ZQUpdateProc Update;
    ZQUnusedProc reserved_proc;
    int32_t portrait;

    const ZQSUBDRIVER *subdriver;
    const ZQSUBDRIVER *subdriver_left;
    const ZQSUBDRIVER *subdriver_right;
    const ZQSUBDRIVER *subdriver_down;

    // Copies of the slots of `subdriver`, in its order.
    ZQDrawPixelProc DrawPixel;
    ZQReadPixelProc ReadPixel;
    ZQDrawHorzLineProc DrawHorzLine;
    ZQDrawVertLineProc DrawVertLine;
    ZQFillRectProc FillRect;
    ZQBlitProc BlitFallBack;
    ZQBlitProc FrameBlit;
    ZQBlitProc FrameStretchBlit;
    ZQBlitProc BlitCopyMaskMonoByteMSB;
    ZQBlitProc BlitCopyMaskMonoByteLSB;
    ZQBlitProc BlitCopyMaskMonoWordMSB;
    ZQBlitProc BlitBlendMaskAlphaByte;
    ZQBlitProc BlitCopyRGBA8888;
    ZQBlitProc BlitSrcOverRGBA8888;
    ZQBlitProc BlitCopyRGB888;
    ZQBlitProc BlitStretchRGBA8888;

    // Clip region, clip cache, saved clip slot and update region of this
    // screen (graphics/clipping.h). Every screen carries its own, so drawing
    // into one window can never use another window's clip or size; none for
    // the template.
    ZQSCREENSTATE *screen;
};

// Screen information, all 32-bit.
struct ZQDEVINFO {
    int32_t height;
    int32_t width;
    int32_t x_dots_per_cm;
    int32_t y_dots_per_cm;
    int32_t planes;
    int32_t bpp;
    int32_t data_format;
    int32_t ncolors;
    int32_t font_count;
    int32_t buttons;
    int32_t modifiers;
    int32_t pixel_type;
    int32_t portrait;
    int32_t is_framebuffer;
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
    uint32_t alpha_mask;
    int32_t cursor_x;
    int32_t cursor_y;
};

// The blit parameter record (`gc` in the blit procedures); it belongs to the
// caller.
struct ZQBLITREC {
    int32_t op;
    int32_t data_format;
    int32_t width;
    int32_t height;
    int32_t dstx;
    int32_t dsty;
    int32_t srcx;
    int32_t srcy;
    int32_t src_pitch;
    uint32_t fg_color;
    uint32_t bg_color;
    uint32_t fg_pixel;
    uint32_t bg_pixel;
    int32_t use_bg;
    const void *src_data;
    void *dst_data;
    int32_t dst_pitch;
    ZQDEVICE *srcpsd;
    int32_t src_xres;
    int32_t src_yres;
};

// The drawing state. A colour value holds red in bits 0-7 and blue in bits
// 16-23; a pixel value holds blue in bits 0-7 and red in bits 16-23 (the frame
// memory word). Each screen keeps its own colours and background mode beside
// its clip (ZQSCREENSTATE::draw), so drawing into one window never takes
// another's colours and nothing is swapped between windows. The process-wide
// values below are the state of a device without a screen state of its own
// (the template, a device made by hand) and the background mode of a screen
// that never set one.
struct ZQDRAWSTATE {
    int32_t usebg;  // -1: the process-wide gr_usebg
    uint32_t foreground;
    uint32_t foreground_rgb;
    uint32_t background;
    uint32_t background_rgb;
};
extern int32_t gr_mode;
extern int32_t gr_fillmode;
extern int32_t gr_usebg;
extern uint32_t gr_foreground;
extern uint32_t gr_foreground_rgb;
extern uint32_t gr_background;
extern uint32_t gr_background_rgb;

// Each setter returns the previous value (the colour setters the previous
// pixel value). The colour setters set psd's own screen state when it has
// one, else the process-wide colours.
int32_t GdSetMode(int32_t mode);
int32_t GdSetFillMode(int32_t mode);
int32_t GdSetUseBackground(int32_t flag);
uint32_t GdSetForegroundColor(ZQDEVICE *psd, uint32_t colour);
uint32_t GdSetBackgroundColor(ZQDEVICE *psd, uint32_t colour);
uint32_t GdFindColor(ZQDEVICE *psd, uint32_t colour);

// Resets mode, fill mode, colours (white on black) and use-background (on),
// as every new screen starts: the process-wide state, and psd's own.
void GdResetDrawingState(ZQDEVICE *psd);

// The colours and background mode a draw on psd uses: its screen's own, else
// the process-wide ones.
ZQDRAWSTATE GdDrawingState(const ZQDEVICE *psd);
// Fills a blit record's colour and background fields (fg_color, bg_color,
// fg_pixel, bg_pixel, use_bg) from psd's drawing state.
void GdFillBlitColors(const ZQDEVICE *psd, ZQBLITREC *gc);
// Background mode of psd's own screen (the process-wide one for a device
// without a screen state); returns the previous mode in effect.
int32_t GdSetScreenUseBackground(ZQDEVICE *psd, int32_t flag);

// Cursor protection around drawn areas. The engine has no pointer cursor, so
// both return at once.
void GdCheckCursor(ZQDEVICE *psd, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void GdFixCursor(ZQDEVICE *psd);
