/*
 * Writes replacement content into a session's terminals, driven by a JSON list of items. The
 * constructor sets up the items, and run executes them in list order, so a later item can
 * overwrite cells of an earlier one. An item may clear its terminal, then writes either plain text
 * or its template once for each element of a match group. Both kinds of writing share one
 * insertion position, which _insertChattr advances and _validateInsertCoords wraps. Cells are
 * stored first; the redraw follows once after the last item.
 */
#include "rewrite/tav_rewrite.h"

#include <algorithm>

#include "rewrite/tav_hook.h"
#include "rewrite/tav_hotspot.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_session_calls.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/trace.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// The first TCS code of a character; codes below it name no character.
constexpr unsigned kFirstTcsCode = 512;

// A character written with the item's attributes. Its code point stays in
// the cell; a character the TCS table knows is stored as that TCS code, which
// the terminal draws as it stands whatever code page the mirror reads host
// bytes through. Any other character is stored the way the terminal stores
// such a character from a UTF-8 host: its code point alone.
uint64_t characterCell(uint64_t attributes, int32_t character)
{
    // Replaced before the shift below, because a negative value widened to 64 bits would set bits
    // outside the code point's place.
    if (character < 0 || character > 0x10ffff)
        character = UNICODE_REPLACEMENT_CHARACTER;
    // The character bits of the attribute word are cleared before the code point goes in from bit
    // 32 upwards, so 'A' (0x41) contributes 0x4100000000.
    uint64_t cell = (attributes & ~static_cast<uint64_t>(CA_CHARBITS | CA_UNICODE | CA_OVERLAY)) |
        (static_cast<uint64_t>(character) << 32);
    // The table is indexed by 16-bit code points and may be absent, so both are tested before it
    // is read.
    if (character > 0 && character < 65536 && TCS_unicode2tcs) {
        const unsigned code = TCS_unicode2tcs[character];
        if (code >= kFirstTcsCode && code <= 0x7ff)
            cell |= code | CA_TCS;
    }
    return cell;
}

// The start of an insertion: the location's first cell (1-based), held on
// the terminal's cells.
int heldStart(int64_t oneBased, int count)
{
    // With 80 cells, position 1 gives 0, position 100 gives 79, and 0 or a negative position gives
    // 0. A count of 0 also gives 0.
    const int64_t start = oneBased >= 1 ? oneBased - 1 : 0;
    if (count <= 0)
        return static_cast<int>(std::min<int64_t>(start, 0));
    return static_cast<int>(std::min<int64_t>(start, count - 1));
}

void redrawWritten(te_s *te)
{
    ttflush(te);
    te->posstale = 1;
    vredraw(te);
}

}  // namespace

// ---- TavRewrite ----

TavRewrite::TavRewrite(app_s *app, const TavJSValue &value, TavScreens *screens)
    : m_app(app), m_screens(screens ? screens : tavSessionScreens(app))
{
    // Accepts an object holding the list under "rewrite", or the list itself. A missing or empty
    // list returns before m_valid is set and leaves no items to run.
    const TavJSValue items = value.isObject() ? value["rewrite"] : value;
    if (!items.isArray() || items.count() == 0)
        return;
    const std::vector<TavJSValue> elements = items.vector();
    // Items keep a pointer to their rewrite: the array is made once.
    m_items.resize(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        m_items[i].initialize(this, elements[i]);
    m_valid = true;
}

TavRewrite::~TavRewrite() = default;

void TavRewrite::run(const TavJSValue &itemGroups)
{
    bool mainModified = false;
    bool mirrorModified = false;
    for (TavRewriteItem &item : m_items) {
        item.runItem(m_app, itemGroups);
        // Must be asked after runItem, which resets the item's flag at its start; the answer
        // therefore covers this run alone.
        if (item.didModify())
            (item.isOnMain() ? mainModified : mirrorModified) = true;
    }
    te_s *mirror = tavSessionMirrorTerminal(m_app);
    if (mirror && mirrorModified) {
        redrawWritten(mirror);
        return;
    }
    if (mainModified)
        if (te_s *te = tavSessionTerminal(m_app))
            redrawWritten(te);
}

// ---- TavRewriteItem ----

bool TavRewriteItem::initialize(TavRewrite *rewrite, const TavJSValue &object)
{
    _initialize(object);
    m_rewrite = rewrite;
    m_app = rewrite ? rewrite->app() : nullptr;
    m_screens = rewrite ? rewrite->screens() : nullptr;
    m_mainScreen = object["mainScreen"].boolValue();
    m_group = object["group"].stringValue();
    m_clear = object["clear"].boolValue();
    m_text = object["text"].stringValue();
    m_item = object["item"].stringValue();
    m_modified = false;
    const TavJSValue location = object["location"];
    m_hasLocation = !location.isNull();
    if (m_hasLocation)
        m_location.initialize(location);
    m_valid = true;
    m_hotspot = object["hotspot"];
    // Zero counts as no default here, and the session terminal's default attribute is used
    // instead. The item's own attributes are then applied on top to give m_chattr, the word used
    // for clearing and for plain text.
    uint64_t base = m_screens ? m_screens->defaultChattr() : 0;
    if (base == 0)
        if (te_s *te = tavSessionTerminal(m_app))
            base = EmGetDefaultAttr(te);
    m_attributes.initialize(object["attributes"], base);
    m_chattr = m_attributes.setChattr(base);
    return true;
}

te_s *TavRewriteItem::_lpte() const
{
    // The result can be null, so callers test it before writing.
    if (!m_app)
        return nullptr;
    return m_mainScreen ? tavSessionTerminal(m_app) : tavSessionMirrorTerminal(m_app);
}

void TavRewriteItem::runItem(app_s *app, const TavJSValue &itemGroups)
{
    if (!m_valid)
        return;
    te_s *te = _lpte();
    if (m_clear && te) {
        te->attr = m_chattr;
        vclear(te);
    }
    // The insertion position survives from the previous run, so it goes back to the start before
    // either kind of content is written.
    _resetTextInsertion();
    // Both names are needed for a template item, and such an item ignores its plain text. With one
    // of them missing, the plain text is used.
    if (!m_group.empty() && !m_item.empty()) {
        _runItemGroup(app, itemGroups);
        return;
    }
    if (m_text.empty())
        return;
    if (m_hasLocation)
        _loadHotspots(m_hotspot, m_location);
    _insertString(m_text);
}

void TavRewriteItem::_runItemGroup(app_s *app, const TavJSValue &value)
{
    // The groups may be wrapped in an "itemGroups" member or passed as the object itself.
    TavJSValue groups = value["itemGroups"];
    if (groups.isNull()) {
        groups = value;
        if (!groups.isObject()) {
            TE_Trace(TRACE_MACROS, "%s: invalid item group sent\n", "_runItemGroup");
            return;
        }
    }
    const TavJSValue list = groups[m_group];
    if (!list.isArray()) {
        TE_Trace(TRACE_MACROS, "%s: Could not locate item group \"%s\"\n", "_runItemGroup", m_group.c_str());
        return;
    }
    // With a fixed location the hotspots are loaded once, with the whole list as their context.
    // Without one, they are loaded per element at the location stored under the empty group name.
    if (m_hasLocation)
        _loadHotspots(m_hotspot, list, m_location);
    for (const TavJSValue &element : list.vector()) {
        if (!m_hasLocation)
            _loadHotspots(m_hotspot, element, TavLocation(element[""]["location"]));
        _runItemMatch(app, element);
    }
}

void TavRewriteItem::_runItemMatch(app_s *app, const TavJSValue &element)
{
    TavTemplate::insertTextString(app, this, m_item, element);
}

// Plain text is UTF-8: each character is written whole, never byte by byte.
void TavRewriteItem::_insertString(const std::string &text)
{
    const char *bytes = text.data();
    size_t left = text.size();
    while (left > 0) {
        int32_t character = 0;
        const int used = tavDecodeUTF8_Buffer(bytes, left, &character);
        // A result of zero or less would leave the loop without progress, so the rest of the text
        // is dropped.
        if (used <= 0)
            break;
        _insertText(character);
        bytes += used;
        left -= static_cast<size_t>(used);
    }
}

void TavRewriteItem::_insertText(int32_t character)
{
    te_s *te = _lpte();
    if (!te)
        return;
    m_modified = true;
    // Line feed and carriage return move the position without writing a cell. Line feed also
    // returns to the start column, so text needs no "\r\n".
    if (character == '\n') {
        ++m_insertRow;
        m_insertColumn = _startColumn(te);
    } else if (character == '\r') {
        m_insertColumn = _startColumn(te);
    } else {
        _insertChattr(te, characterCell(m_chattr, character));
    }
    _validateInsertCoords(te);
}

void TavRewriteItem::_insertTextFrom(const TavJSValue &location)
{
    _insertTextFrom(TavLocation(location));
}

void TavRewriteItem::_insertTextFrom(const TavLocation &source)
{
    te_s *te = _lpte();
    if (!te || !m_screens)
        return;
    // Without a location of its own, the item writes at the source's position, held on the
    // destination terminal. With one, it continues where the last insertion ended.
    if (!m_hasLocation) {
        m_insertColumn = heldStart(source.x(), te->cols);
        m_insertRow = heldStart(source.y(), te->rows);
    }
    m_modified = true;
    const int64_t width = m_screens->screenWidth();
    const int64_t height = m_screens->screenHeight();
    // One-based values become zero-based: y=3 with h=2 covers rows 2 to 3, and x=5 with w=10
    // covers columns 4 to 13, columnEnd being 14. The sums are 64-bit so large numbers cannot
    // overflow.
    const int64_t firstRow = static_cast<int64_t>(source.y()) - 1;
    const int64_t lastRow = firstRow + source.h() - 1;
    const int64_t firstColumn = static_cast<int64_t>(source.x()) - 1;
    const int64_t columnEnd = firstColumn + source.w();
    // Cells outside the host's screen are not cells: the loops start and end
    // on it, whatever numbers the location holds.
    for (int64_t row = std::max<int64_t>(firstRow, 0); row <= lastRow && row < height; ++row) {
        // A location that is not a block runs on like text: the first row starts at x, middle rows
        // are full, and the last row ends at columnEnd. On 80 columns, x=5, w=3, h=2 copies
        // columns 4 to 79, then 0 to 6.
        int64_t from = 0, to = width;
        if (source.isBlock() || row == firstRow)
            from = firstColumn;
        if (source.isBlock() || row == lastRow)
            to = std::min(columnEnd, width);
        for (int64_t column = std::max<int64_t>(from, 0); column < to; ++column) {
            const int r = static_cast<int>(row), c = static_cast<int>(column);
            // Records the source cell with its destination, and has to come before _insertChattr
            // moves the insertion column on.
            m_screens->rewriteList().insert(c, r, m_insertColumn, m_insertRow);
            const uint64_t word = m_screens->getScreenChattr(r, c);
            uint64_t cell;
            if (word != 0) {
                cell = m_attributes.setChattr(word);
            } else {
                // Block-mode screens have no cell words: the cell is built from
                // its character with the item's attributes.
                const char16_t unit = m_screens->getScreenChar(r, c);
                cell = characterCell(m_chattr, unit ? unit : ' ');
            }
            _insertChattr(te, cell);
            _validateInsertCoords(te);
        }
    }
}

void TavRewriteItem::_insertChattr(te_s *te, uint64_t cell)
{
    // A cell outside the terminal is skipped, yet the column still advances, so that
    // _validateInsertCoords can see the overrun and wrap.
    if (m_insertColumn >= 0 && m_insertRow >= 0 && m_insertColumn < te->cols && m_insertRow < te->rows)
        set_vscreen(te, m_insertColumn, m_insertRow, cell);
    if (m_insertColumn < INT32_MAX)
        ++m_insertColumn;
}

void TavRewriteItem::_validateInsertCoords(te_s *te)
{
    // A block wraps at its own right edge: x=5 and w=10 put the edge at 4+10=14, so reaching
    // column 14 moves to the next row at column 4.
    const bool pastBlock = m_location.isBlock() &&
        static_cast<int64_t>(m_insertColumn) >= static_cast<int64_t>(m_location.x()) - 1 + m_location.w();
    if (m_insertColumn >= te->cols || m_insertColumn < 0 || pastBlock) {
        m_insertColumn = _startColumn(te);
        ++m_insertRow;
    }
    // Running past the bottom starts again at the first row instead of scrolling: on 24 rows, row
    // 24 becomes the start row.
    if (m_insertRow >= te->rows || m_insertRow < 0)
        m_insertRow = _startRow(te);
}

int TavRewriteItem::_startColumn(te_s *te) const
{
    // Without a location the start is position 1, which is column 0. A null terminal counts as
    // zero columns and gives 0 too.
    return heldStart(m_hasLocation ? m_location.x() : 1, te ? te->cols : 0);
}

int TavRewriteItem::_startRow(te_s *te) const
{
    return heldStart(m_hasLocation ? m_location.y() : 1, te ? te->rows : 0);
}

void TavRewriteItem::_resetTextInsertion()
{
    te_s *te = _lpte();
    m_insertColumn = _startColumn(te);
    m_insertRow = _startRow(te);
    m_modified = false;
}

void TavRewriteItem::_loadHotspots(const TavJSValue &hotspot, const TavLocation &location)
{
    _loadHotspots(hotspot, TavJSValue(), location);
}

void TavRewriteItem::_loadHotspots(const TavJSValue &hotspot, const TavJSValue &context, const TavLocation &location)
{
    if (!m_screens || hotspot.isNull())
        return;
    std::vector<TavJSValue> hooks;
    // One hook may be given as an object and several as an array; another type leaves the list
    // empty and adds no hotspot.
    if (hotspot.isArray())
        hooks = hotspot.vector();
    else if (hotspot.isObject())
        hooks.push_back(hotspot);
    for (const TavJSValue &element : hooks) {
        TavHook hook(element, context);
        if (hook.isValid())
            m_screens->addHotspot(TavHotspot(hook, location));
    }
}
