// Opens a session window through the window layer and draws into its frame
// buffer the way a terminal engine does: cell backgrounds, text runs in the
// window fonts, box lines and a blinking caret.
//
//   zel-windemo                      shows the window until it is closed
//   zel-windemo --screenshot FILE    saves the window as shown after a moment
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/font_types.h"
#include "session/app_session.h"
#include "src/exe/zel/tavteframe.h"
#include "src/lib/pgl/tavframe.h"
#include "src/lib/pgl/pgl_window.h"
#include "tools/image_file.h"

namespace {

// The layout grid: the columns give the fallback cell width, and both counts limit the box drawn
// around the text.
constexpr int kColumns = 60;
constexpr int kRows = 16;

struct Cell {
    int width = 0;
    int height = 0;
};

// Copies UTF-16 code units up to the terminating zero, so a character needing a surrogate pair
// would take two entries.
std::vector<uint16_t> utf16(const char16_t *text)
{
    std::vector<uint16_t> out;
    for (; *text; ++text)
        out.push_back(static_cast<uint16_t>(*text));
    return out;
}

// One run of cells: background filled and marked, then the text on top.
void drawRun(pgl_s *pgl, ZQFONTREC *font, const Cell &cell, int column, int row, const char16_t *text,
             uint32_t foreground, uint32_t background, int cells_per_char = 1)
{
    std::vector<uint16_t> chars = utf16(text);
    int count = static_cast<int>(chars.size());
    int x = column * cell.width, y = row * cell.height;
    winsetfgcolor(pgl, background);
    winfillrect(pgl, x, y, count * cell.width * cells_per_char, cell.height);
    // winsetfont hands back the font it replaces, which is put back once the text is drawn.
    ZQFONTREC *kept = winsetfont(pgl, font);
    // Each code unit gets the same advance, whatever the font's own widths, so the text stays on
    // the grid and matches its background: five characters at two cells each from column 6 cover
    // columns 6 to 15.
    std::vector<int> advances(chars.size(), cell.width * cells_per_char);
    winsetfgcolor(pgl, foreground);
    // Bottom-aligned on the cell's lower edge, as the terminal engines draw.
    windrawtext(pgl, x, y + cell.height, chars.data(), count, advances.data(), ZQTEXT_16BIT | ZQTEXT_BOTTOM);
    winsetfont(pgl, kept);
}

}  // namespace

int main(int argc, char **argv)
{
    const char *screenshot = nullptr;
    // Other arguments are passed over without an error, and the last --screenshot wins. The file
    // name is consumed together with its option, so it is not examined as an option itself.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") != 0)
            continue;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "zel-windemo: --screenshot needs a file name\n");
            return 2;
        }
        screenshot = argv[++i];
    }

    winsetargs(argc, argv);
    TavTeFrame::registerWithSession();
    app_window_startup();
    // wininit takes the address of this local, so it has to outlive the window that is freed at
    // the end of main.
    app_s app;
    pgl_s *pgl = wininit(&app);
    app.window = pgl;
    winopen(pgl, nullptr, 640, 400);
    font_setFontSizeCalc(pgl, 1);
    winresize(pgl, 640, 400);
    winsettitle(pgl, "Quillon-ZEL window layer demo");

    int left = 0, top = 0, width = 0, height = 0;
    // Read after winresize, since the background fill and the box limits depend on the client
    // size.
    wingetclientrect(pgl, &left, &top, &width, &height);
    float scale = app.widget ? app.widget->scaleFactor() : 1.0f;

    Cell cell;
    // The font size follows the view's scale: 20 at a scale of 1.5 gives 30.
    int wanted = static_cast<int>(std::lround(20 * scale));
    ZQFONTREC *text_font = font_createfont(pgl, "DroidSansMono", -wanted, 0, ZQFONTATTR_ANTIALIAS);
    ZQFONTREC *apl_font = font_createfont(pgl, "Apl385", -wanted, 0, ZQFONTATTR_ANTIALIAS);
    ZQFONTREC *cjk_font = font_createfont(pgl, "DroidSansFallback", -wanted, 0, ZQFONTATTR_ANTIALIAS);
    {
        ZQFONTREC *kept = winsetfont(pgl, text_font);
        int base = 0;
        const uint16_t m = 'M';
        wingettextsize(pgl, &m, 1, ZQTEXT_16BIT, &cell.width, &cell.height, &base);
        winsetfont(pgl, kept);
        // If measuring the letter yields no width, the client width is shared among the columns:
        // 640 / 60 gives 10 pixels.
        if (cell.width <= 0)
            cell.width = width / kColumns;
        // The requested font size replaces the measured height, so with 20 the text row 4 starts
        // at y = 80.
        cell.height = wanted;
    }

    // Screen background and a box around the text area.
    winsetfgcolor(pgl, 0xFF201810);
    winfillrect(pgl, 0, 0, width, height);
    const uint32_t white = 0xFFFFFFFF, green = 0xFF40D040, amber = 0xFF20B0F0, blue = 0xFF803010;
    drawRun(pgl, text_font, cell, 1, 1, u" Quillon-ZEL \u2014 window layer ", 0xFF000000, amber);
    drawRun(pgl, text_font, cell, 1, 3, u"login: operator", green, 0xFF201810);
    drawRun(pgl, text_font, cell, 1, 4, u"Password:", green, 0xFF201810);
    drawRun(pgl, text_font, cell, 1, 6, u"Gr\u00FC\u00DFe \u00C4\u00CF\u00D6 $^|() Alg", white, blue);
    drawRun(pgl, apl_font, cell, 1, 8, u"APL: \u2374\u2373\u234B\u2352\u233D\u2349 \u2206\u2207", white, 0xFF201810);
    drawRun(pgl, text_font, cell, 1, 10, u"CJK:", white, 0xFF201810);
    drawRun(pgl, cjk_font, cell, 6, 10, u"\u65E5\u672C\u8A9E\u4E2D\u6587", white, 0xFF201810, 2);
    drawRun(pgl, text_font, cell, 1, 12, u"caret after the prompt \u2192", 0xFFC0C0C0, 0xFF201810);

    winsetfgcolor(pgl, amber);
    // Both edges stay inside the client area: with cells 12 wide, 59 * 12 = 708 is cut to 639 in a
    // width of 640, while 15 * 20 = 300 fits a height of 400.
    int box_right = std::min(width - 1, (kColumns - 1) * cell.width);
    int box_bottom = std::min(height - 1, (kRows - 1) * cell.height);
    windrawline(pgl, cell.width / 2, cell.height / 2, box_right, cell.height / 2);
    windrawline(pgl, box_right, cell.height / 2, box_right, box_bottom);
    windrawline(pgl, box_right, box_bottom, cell.width / 2, box_bottom);
    windrawline(pgl, cell.width / 2, box_bottom, cell.width / 2, cell.height / 2);
    winsetfgcolor(pgl, 0xFF4040E0);
    windrawline(pgl, 3 * cell.width, 14 * cell.height, 20 * cell.width, 14 * cell.height + cell.height / 2);

    // A block caret after "Password:", blinking with the view's timer.
    winsetcurcolor(pgl, 0x0040D040);
    winsetcaretsize(pgl, cell.width, cell.height);
    // The prompt fills columns 1 to 9, so column 11 leaves one blank cell before the caret.
    winsetcaretpos(pgl, 11 * cell.width, 4 * cell.height);
    winsetfocushwnd(nullptr, wingethwnd(pgl));
    winsetcaretblink(pgl, PGL_CARET_STEADY);
    winshowcaret(pgl);
    if (app.widget)
        app.widget->setFocus();

    if (screenshot) {
        // Capturing by reference works because the timer fires while winmainloop below is running
        // and main's locals still exist. The 800 ms delay gives the window time to appear.
        QTimer::singleShot(800, [&] {
            QWidget *frame = app.frame;
            QPixmap shot;
            if (frame && frame->windowHandle() && frame->windowHandle()->screen())
                shot = frame->windowHandle()->screen()->grabWindow(frame->winId());
            // The screen grab takes the pixels as displayed; when it yields nothing, the frame
            // renders itself into the pixmap instead.
            if (shot.isNull() && frame)
                shot = frame->grab();
            bool saved = !shot.isNull() && saveImageFile(shot.toImage(), screenshot);
            std::fprintf(stderr, "%s %s (%dx%d)\n", saved ? "saved" : "could not save", screenshot, shot.width(),
                         shot.height());
            // Stops the event loop instead of ending the process, so the cleanup after winmainloop
            // can still run.
            QApplication::exit(saved ? 0 : 1);
        });
    }
    int result = winmainloop(pgl);
    // Unloading a font needs pgl, so this has to come before winfreepgl.
    for (ZQFONTREC *font : {text_font, apl_font, cjk_font})
        font_unloadfont(pgl, font);
    // The pointer is kept before the window is freed, so the delete does not depend on what
    // app.frame holds afterwards.
    QWidget *frame = app.frame;
    winfreepgl(pgl);
    delete frame;
    return result;
}
