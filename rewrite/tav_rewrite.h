// Rewrite items: what a recognised screen writes into the mirror session's
// terminal (or, per item, into the session's own). A rewrite is the "rewrite"
// array of a hook, run once for one call with the item groups the screen
// found. An item writes plain text at a location, or renders its "item"
// template once per element of a named item group, copying the matched host
// cells with their attributes; it can clear its target first, give what it
// writes attributes, and lay hotspots over it. Every host cell copied is
// recorded in the engine's rewrite map, which places the mirror's cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rewrite/tav_location.h"
#include "rewrite/tav_rewrite_attribute.h"
#include "rewrite/tav_rewrite_base.h"
#include "rewrite/tav_template.h"

struct app_s;
struct te_s;
class TavRewrite;
class TavScreens;

class TavRewriteItem : public TavRewriteBase, public TavTextFeed {
public:
    TavRewriteItem() = default;

    // Reads the item object; always true.
    bool initialize(TavRewrite *rewrite, const TavJSValue &object);

    void runItem(app_s *app, const TavJSValue &itemGroups);

    // The template renderer's feed: one character, and the host cells of a
    // group's location.
    void _insertText(int32_t character) override;
    void _insertTextFrom(const TavJSValue &location) override;
    void _insertTextFrom(const TavLocation &source);

    bool didModify() const { return m_modified; }
    bool isOnMain() const { return m_mainScreen; }
    bool isValid() const { return m_valid; }
    uint64_t cellAttributes() const { return m_chattr; }
    // Where the next cell goes, 0-based.
    int insertColumn() const { return m_insertColumn; }
    int insertRow() const { return m_insertRow; }

private:
    void _runItemGroup(app_s *app, const TavJSValue &value);
    void _runItemMatch(app_s *app, const TavJSValue &element);
    void _insertString(const std::string &text);
    void _insertChattr(te_s *te, uint64_t cell);
    void _validateInsertCoords(te_s *te);
    void _resetTextInsertion();
    te_s *_lpte() const;
    void _loadHotspots(const TavJSValue &hotspot, const TavLocation &location);
    void _loadHotspots(const TavJSValue &hotspot, const TavJSValue &context, const TavLocation &location);
    // The column and row a wrap returns to, inside the terminal.
    int _startColumn(te_s *te) const;
    int _startRow(te_s *te) const;

    int m_insertColumn = 0;
    int m_insertRow = 0;
    app_s *m_app = nullptr;
    bool m_mainScreen = false;
    bool m_valid = false;
    TavLocation m_location;
    TavJSValue m_hotspot;
    bool m_hasLocation = false;
    bool m_clear = false;
    bool m_modified = false;
    uint64_t m_chattr = 0;
    TavRewriteAttribute m_attributes;
    TavRewrite *m_rewrite = nullptr;
    TavScreens *m_screens = nullptr;
    std::string m_group;
    std::string m_text;
    std::string m_item;
};

class TavRewrite : public TavRewriteBase {
public:
    // value is the "rewrite" array, or an object holding it. The engine is
    // the session's unless one is given.
    TavRewrite(app_s *app, const TavJSValue &value, TavScreens *screens = nullptr);
    ~TavRewrite() override;
    TavRewrite(const TavRewrite &) = delete;
    TavRewrite &operator=(const TavRewrite &) = delete;

    // Runs every item, then redraws the screen that was written: the mirror
    // when any mirror item wrote, else the session's own.
    void run(const TavJSValue &itemGroups);

    app_s *app() const { return m_app; }
    TavScreens *screens() const { return m_screens; }
    bool isValid() const { return m_valid; }
    size_t itemCount() const { return m_items.size(); }
    const TavRewriteItem &item(size_t index) const { return m_items[index]; }

private:
    app_s *m_app;
    TavScreens *m_screens;
    bool m_valid = false;
    std::vector<TavRewriteItem> m_items;
};
