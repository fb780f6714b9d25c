// pgl-draw SCRIPT OUT.png
//
// Draws a scene through the PGL calls into one window's frame buffer and
// writes the frame buffer (with the caret as the view would draw it) as a PNG.
// One command a line; '#' starts a comment; numbers are decimal or 0x hex;
// colours are 0xBBGGRR (red in the low byte, as the terminal engines give
// them). Rectangles are given as the calls take them: top left bottom right.
//
//   size W H                   frame buffer size (before any drawing; 320 x 80 by default)
//   font FACE HEIGHT WIDTH [WEIGHT [CHARSET]]
//                              PGL_CreateFontIndirect and select it (the previous one is deleted)
//   colors TEXT BACKGROUND     PGL_SetTextColor, PGL_SetBkColor
//   clip T L B R | clip off    clip rectangle for the following text lines
//   text X Y "..."             PGL_ExtTextOutW; \uXXXX, \\ and \" escapes
//   texta X Y "..."            PGL_ExtTextOutA; \xHH, \\ and \" escapes
//   textout X Y "..."          PGL_TextOut (text on the baseline)
//   fill T L B R COLOR         PGL_FastFillRect
//   brush T L B R COLOR        PGL_FillRect with a solid brush
//   line X1 Y1 X2 Y2 COLOR     a pen, PGL_MoveToEx and PGL_LineTo
//   invert X Y W H             PGL_PatBlt
//   scroll DX DY T L B R       PGL_ScrollDC
//   caret X Y W H [COLOR]      PGL_CreateCaret, PGL_SetCaretPosEx, PGL_ShowCaret
//
// A line that cannot be read is reported with its number and skipped; the
// image is still written, and the exit status is then 3.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/lib/pgl/pgl.h"
#include "support/byte_strings.h"
#include "src/lib/pgl/pgl_window.h"
#include "tools/image_file.h"

namespace {

// Coordinates beyond this are not a scene but a typing error; they are
// refused before they reach a call.
constexpr long kMaxCoordinate = 100000;
constexpr int kMaxSide = 4096;

struct Scene {
    pgl_s *pgl = nullptr;
    pgltagHWND *hwnd = nullptr;
    pgltagRECT clip{};
    bool clipping = false;
    bool drawn = false;
    int errors = 0;
};

// Splits a line into words; a double-quoted word keeps its escapes for the
// text commands to decode.
bool splitWords(const std::string &line, std::vector<std::string> &words, std::string &quoted, bool &has_quoted)
{
    has_quoted = false;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size() || line[i] == '#')
            break;
        if (line[i] == '"') {
            if (has_quoted)
                return false;
            ++i;
            std::string body;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    body += line[i];
                    body += line[i + 1];
                    i += 2;
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                body += line[i++];
            }
            if (!closed)
                return false;
            quoted = body;
            has_quoted = true;
            continue;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    return true;
}

bool number(const std::string &word, long &value)
{
    if (word.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(word.c_str(), &end, 0);
    if (errno || *end)
        return false;
    // Colours are larger than any coordinate; both fit this range.
    if (v < -kMaxCoordinate || v > 0xFFFFFFFFL)
        return false;
    value = v;
    return true;
}

bool numbers(const std::vector<std::string> &words, size_t first, size_t count, long *out)
{
    if (words.size() < first + count)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!number(words[first + i], out[i]))
            return false;
    return true;
}

// The first count numbers are coordinates or sizes: a colour-sized value
// there would wrap to a negative 32-bit number instead of being refused.
bool coordinates(const long *v, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (v[i] > kMaxCoordinate)
            return false;
    return true;
}

bool hexValue(const std::string &s, size_t at, int digits, unsigned &value)
{
    if (at + digits > s.size())
        return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = hexDigitValue(s[at + i]);
        if (d < 0)
            return false;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return true;
}

void appendUtf8(const std::string &utf8, std::vector<uint16_t> &units)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
    units.insert(units.end(), text.utf16(), text.utf16() + text.size());
}

// The quoted text as UTF-16 units: UTF-8 of the script plus \uXXXX escapes.
bool decodeWide(const std::string &body, std::vector<uint16_t> &units)
{
    std::string plain;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            plain += body[i];
            continue;
        }
        if (i + 1 >= body.size())
            return false;
        char e = body[++i];
        if (e == '\\' || e == '"') {
            plain += e;
        } else if (e == 'u') {
            unsigned v = 0;
            if (!hexValue(body, i + 1, 4, v))
                return false;
            i += 4;
            appendUtf8(plain, units);
            plain.clear();
            units.push_back(static_cast<uint16_t>(v));
        } else {
            return false;
        }
    }
    appendUtf8(plain, units);
    return true;
}

// The quoted text as bytes: \xHH escapes, the rest as written.
bool decodeBytes(const std::string &body, std::string &bytes)
{
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            bytes += body[i];
            continue;
        }
        if (i + 1 >= body.size())
            return false;
        char e = body[++i];
        if (e == '\\' || e == '"') {
            bytes += e;
        } else if (e == 'x') {
            unsigned v = 0;
            if (!hexValue(body, i + 1, 2, v))
                return false;
            i += 2;
            bytes += static_cast<char>(v);
        } else {
            return false;
        }
    }
    return true;
}

pgltagRECT rectOf(const long *v)
{
    return pgltagRECT{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                      static_cast<int32_t>(v[3])};
}

void openWindow(Scene &scene, int width, int height)
{
    // A window without a session: headless, no view.
    scene.pgl = wininit(nullptr);
    scene.hwnd = static_cast<pgltagHWND *>(std::calloc(1, sizeof(pgltagHWND)));
    scene.hwnd->dc_pgl = scene.pgl;
    scene.hwnd->wnd_pgl = scene.pgl;
    scene.pgl->hwnd = scene.hwnd;
    winsetsize(scene.pgl, width, height);
    font_setFontSizeCalc(scene.pgl, 1);
    pgl_application.current_te = scene.hwnd;
}

// Runs one command; false when the line cannot be read.
bool runLine(Scene &scene, const std::string &line)
{
    std::vector<std::string> words;
    std::string quoted;
    bool has_quoted = false;
    if (!splitWords(line, words, quoted, has_quoted))
        return false;
    if (words.empty())
        return !has_quoted;
    const std::string &command = words[0];
    long v[8] = {};
    pgltagHWND *dc = scene.hwnd;

    if (command == "size") {
        if (scene.drawn || !numbers(words, 1, 2, v) || v[0] < 1 || v[1] < 1 || v[0] > kMaxSide || v[1] > kMaxSide)
            return false;
        winsetsize(scene.pgl, static_cast<int>(v[0]), static_cast<int>(v[1]));
        return true;
    }
    scene.drawn = true;
    if (command == "font") {
        if (words.size() < 4 || !numbers(words, 2, 2, v) || !coordinates(v, 2))
            return false;
        LOGFONT request{};
        std::strncpy(request.lfFaceName, words[1].c_str(), sizeof request.lfFaceName - 1);
        request.lfHeight = static_cast<int32_t>(v[0]);
        request.lfWidth = static_cast<int32_t>(v[1]);
        request.lfWeight = 400;
        if (words.size() > 4 && !number(words[4], v[2]))
            return false;
        if (words.size() > 4)
            request.lfWeight = static_cast<int32_t>(v[2]);
        if (words.size() > 5 && (!number(words[5], v[3]) || v[3] < 0 || v[3] > 255))
            return false;
        if (words.size() > 5)
            request.lfCharSet = static_cast<uint8_t>(v[3]);
        pgltagGDIOBJ *font = PGL_CreateFontIndirect(&request);
        if (!font)
            return false;
        PGL_DeleteObject(PGL_SelectObject(dc, font));
        return true;
    }
    if (command == "colors") {
        if (!numbers(words, 1, 2, v))
            return false;
        PGL_SetTextColor(dc, static_cast<uint32_t>(v[0]));
        PGL_SetBkColor(dc, static_cast<uint32_t>(v[1]));
        return true;
    }
    if (command == "clip") {
        if (words.size() == 2 && words[1] == "off") {
            scene.clipping = false;
            return true;
        }
        if (!numbers(words, 1, 4, v) || !coordinates(v, 4))
            return false;
        scene.clip = rectOf(v);
        scene.clipping = true;
        return true;
    }
    if (command == "text" || command == "texta" || command == "textout") {
        if (!has_quoted || !numbers(words, 1, 2, v) || !coordinates(v, 2))
            return false;
        const pgltagRECT *clip = scene.clipping ? &scene.clip : nullptr;
        const int x = static_cast<int>(v[0]), y = static_cast<int>(v[1]);
        if (command == "text") {
            std::vector<uint16_t> units;
            if (!decodeWide(quoted, units))
                return false;
            return PGL_ExtTextOutW(dc, x, y, 0, clip, units.data(), static_cast<int>(units.size()), nullptr) == 1;
        }
        std::string bytes;
        if (!decodeBytes(quoted, bytes))
            return false;
        if (command == "texta")
            return PGL_ExtTextOutA(dc, x, y, 0, clip, bytes.data(), static_cast<int>(bytes.size()), nullptr) == 1;
        return PGL_TextOut(dc, x, y, bytes.data(), static_cast<int>(bytes.size())) == 1;
    }
    if (command == "fill") {
        if (!numbers(words, 1, 5, v) || !coordinates(v, 4))
            return false;
        const pgltagRECT rect = rectOf(v);
        if (!PGL_FastFillRect(dc, &rect, static_cast<uint32_t>(v[4])))
            std::fprintf(stderr, "pgl-draw: fill drew nothing (no font selected, or outside the frame)\n");
        return true;
    }
    if (command == "brush") {
        if (!numbers(words, 1, 5, v) || !coordinates(v, 4))
            return false;
        const pgltagRECT rect = rectOf(v);
        pgltagGDIOBJ *brush = PGL_CreateSolidBrush(static_cast<uint32_t>(v[4]));
        const int done = PGL_FillRect(dc, &rect, brush);
        PGL_DeleteObject(brush);
        return done == 1;
    }
    if (command == "line") {
        if (!numbers(words, 1, 5, v) || !coordinates(v, 4))
            return false;
        pgltagGDIOBJ *pen = PGL_CreatePen(0, 1, static_cast<uint32_t>(v[4]));
        PGL_DeleteObject(PGL_SelectObject(dc, pen));
        PGL_MoveToEx(dc, static_cast<int>(v[0]), static_cast<int>(v[1]), nullptr);
        const int done = PGL_LineTo(dc, static_cast<int>(v[2]), static_cast<int>(v[3]));
        PGL_DeleteObject(pen);
        return done == 1;
    }
    if (command == "invert") {
        if (!numbers(words, 1, 4, v) || !coordinates(v, 4))
            return false;
        return PGL_PatBlt(dc, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                          static_cast<int>(v[3]), 0x550009) == 1;
    }
    if (command == "scroll") {
        if (!numbers(words, 1, 6, v) || !coordinates(v, 6))
            return false;
        const pgltagRECT rect = rectOf(v + 2);
        return PGL_ScrollDC(dc, static_cast<int>(v[0]), static_cast<int>(v[1]), &rect, nullptr, nullptr) == 1;
    }
    if (command == "caret") {
        if (!numbers(words, 1, 4, v) || !coordinates(v, 4))
            return false;
        long color = 0xFFFFFF;
        if (words.size() > 5 && !number(words[5], color))
            return false;
        winsetcurcolor(scene.pgl, static_cast<uint32_t>(color));
        PGL_CreateCaret(dc, nullptr, static_cast<int>(v[2]), static_cast<int>(v[3]));
        PGL_SetCaretPosEx(dc, static_cast<int>(v[0]), static_cast<int>(v[1]));
        PGL_ShowCaret(dc);
        return true;
    }
    return false;
}

// The frame buffer as the view shows it: the caret, when drawn, is a filled
// rectangle in the caret colour over the frame.
QImage shownImage(Scene &scene)
{
    QImage image = scene.pgl->image->copy();
    int x = 0, y = 0, w = 0, h = 0;
    wincaretinfo(scene.pgl, &x, &y, &w, &h);
    if (wincaretdrawn(scene.pgl) && w > 0 && h > 0) {
        const uint32_t c = wingetcurcolor(scene.pgl);
        QPainter painter(&image);
        painter.fillRect(x, y, w, h, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
    return image;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pgl-draw SCRIPT OUT.png\n");
        return 2;
    }
    std::ifstream script(argv[1]);
    if (!script) {
        std::fprintf(stderr, "pgl-draw: cannot read %s\n", argv[1]);
        return 2;
    }
    // No display is needed to draw into a frame buffer; faces not delivered
    // with the program are found among the installed DejaVu fonts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ZEL_RESOURCE_DIR", "/usr/share/fonts/truetype/dejavu", 0);

    Scene scene;
    openWindow(scene, 320, 80);
    std::string line;
    int number_of_line = 0;
    while (std::getline(script, line)) {
        ++number_of_line;
        if (!runLine(scene, line)) {
            std::fprintf(stderr, "pgl-draw: %s:%d: cannot run: %s\n", argv[1], number_of_line, line.c_str());
            ++scene.errors;
        }
    }
    const bool saved = saveImageFile(shownImage(scene), argv[2]);
    if (!saved)
        std::fprintf(stderr, "pgl-draw: cannot write %s\n", argv[2]);

    PGL_DeleteObject(scene.hwnd->font);
    pgl_releaseobjects(scene.hwnd);
    pgl_application.current_te = nullptr;
    winfreepgl(scene.pgl);
    if (!saved)
        return 1;
    return scene.errors ? 3 : 0;
}
