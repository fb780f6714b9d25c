// Rewrite locations and attribute selections from JSON, against screens of
// any size (0 included): whatever numbers a document holds, the cut of a
// location stays on the screen and the snapshot is read only inside it;
// arithmetic near the integer limits neither wraps nor traps; a location's
// written JSON reads back as the same location; a cell that a selection was
// applied to matches that selection.
//
// Input: byte 0 the columns (0-200), byte 1 the rows (0-100), bytes 2-9 a
// cell word, bytes 10-17 two live-cell coordinates, then the location's JSON,
// a NUL, and the attribute selection's JSON.
#include "rewrite/screen_host.h"
#include "rewrite/tav_location.h"
#include "rewrite/tav_rewrite_attribute.h"
#include "rewrite/tav_screens.h"
#include "support/tav_js_value.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "rewrite_location_fuzz: %s\n", what);
    std::abort();
}

struct Screen {
    int columns = 0, rows = 0;
};

tav_screen_host hostFor(Screen *screen)
{
    tav_screen_host host{};
    host.context = screen;
    host.screen_size = [](void *context, int *columns, int *rows) {
        *columns = static_cast<Screen *>(context)->columns;
        *rows = static_cast<Screen *>(context)->rows;
    };
    host.cell_char = [](void *context, int column, int row) -> uint32_t {
        auto *screen = static_cast<Screen *>(context);
        if (column < 0 || row < 0 || column >= screen->columns || row >= screen->rows)
            fail("a cell outside the screen was read");
        // Characters past U+FFFF too, which must read as one unit.
        return static_cast<uint32_t>(0x1F5F0 + column * 3 + row);
    };
    host.cell_attr = [](void *context, int column, int row) -> uint64_t {
        auto *screen = static_cast<Screen *>(context);
        if (column < 0 || row < 0 || column >= screen->columns || row >= screen->rows)
            fail("a cell word outside the screen was read");
        return static_cast<uint64_t>(column) << 24;
    };
    return host;
}

int32_t read32(const uint8_t *bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 18)
        return 0;
    Screen screen;
    screen.columns = data[0] % 201;
    screen.rows = data[1] % 101;
    uint64_t cell;
    std::memcpy(&cell, data + 2, sizeof cell);
    const int32_t probeColumn = read32(data + 10), probeRow = read32(data + 14);
    std::string rest(reinterpret_cast<const char *>(data + 18), size - 18);
    size_t nul = rest.find('\0');
    std::string locationText = rest.substr(0, nul);
    std::string attributeText = nul == std::string::npos ? std::string() : rest.substr(nul + 1);

    TavJSValue locationJson;
    locationJson.loadString(locationText);
    TavLocation location(locationJson);

    TavScreens screens(hostFor(&screen));
    screens.takeSnapshot();
    const int64_t lineSize = screens.screenBufferLineSize();
    TavScreenArea area = screens.clampToSnapshot(location);
    const int begin = area.begin(lineSize), end = area.end(lineSize);
    if (begin < 0 || begin > end || end > screens.screenBufferUsed())
        fail("a location's stretch reaches outside the snapshot");
    if (!area.empty && (area.left < 1 || area.top < 1 || area.right > screen.columns || area.bottom > screen.rows))
        fail("a location's cut reaches outside the screen");
    // Read the stretch, so that the sanitizer sees every unit it names.
    unsigned sum = 0;
    for (int i = begin; i < end; ++i)
        sum += screens.screenBuffer()[i];
    for (const char16_t *p = screens.screenBuffer(); p && p < screens.screenBufferEnd(); ++p)
        if ((*p >= 0xD800 && *p <= 0xDFFF))
            fail("a snapshot unit is half a surrogate pair");
    // The cut holds exactly the location's cells that are on the screen.
    if (!location.isUndefined() && static_cast<int64_t>(screen.columns) * screen.rows <= 2000)
        for (int row = 1; row <= screen.rows; ++row)
            for (int column = 1; column <= screen.columns; ++column)
                if (area.contains(column, row) != location.contains(screen.columns, column, row))
                    fail("the cut and contains disagree");

    // Arithmetic on whatever the document and the input hold.
    location.contains(probeColumn, probeColumn, probeRow);
    location.beginning(probeRow);
    location.end(probeColumn);
    int x = 0, y = 0;
    TavLocation::convert(probeRow, probeColumn, x, y);
    TavLocation stretch(probeRow, probeColumn, probeRow);
    (void)stretch.clampTo(screen.columns, screen.rows);
    if (screens.getScreenChar(probeRow, probeColumn) != 0 &&
        (probeRow < 0 || probeColumn < 0 || probeRow >= screen.rows || probeColumn >= screen.columns))
        fail("a cell outside the screen read as a character");
    if (screens.getScreenChattr(probeRow, probeColumn) != 0 &&
        (probeRow < 0 || probeColumn < 0 || probeRow >= screen.rows || probeColumn >= screen.columns))
        fail("a cell outside the screen read as a cell word");

    // Written back and read again, the location is the same.
    TavLocation again(location.jsonValue());
    if (again.x() != location.x() || again.y() != location.y() || again.w() != location.w() ||
        again.h() != location.h() || again.isBlock() != location.isBlock())
        fail("a location's JSON reads back as another location");

    TavJSValue attributeJson;
    attributeJson.loadString(attributeText);
    TavRewriteAttribute attribute;
    attribute.initialize(attributeJson, cell ^ 0x5a5a5a5aull);
    if (!attribute.matchesChattr(attribute.setChattr(cell)))
        fail("a cell a selection was applied to does not match it");
    (void)TavScreens::utf8ToWideString(attributeText);
    return static_cast<int>(sum & 0);
}
