// TavScreen: one host screen a rewrite document describes. It is recognised
// by its list of screen matches under a condition (all of them, any of them,
// none of them), then collects its item groups (named texts cut from the
// screen) and calls its "matched" destinations with them; a screen not
// recognised calls its "unmatched" destinations. Recognition writes nothing
// into the session's global context: the item groups reach the hooks only as
// their call value.
#pragma once

#include "rewrite/tav_hook.h"
#include "rewrite/tav_rewrite_base.h"
#include "rewrite/tav_screen_match.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TavBarcodeMatch;
class TavScreens;

// Where the matching of one screen stands when a slice of a pass stopped
// between two of its matches: what the matches run so far found.
struct TavScreenProgress {
    enum Stage {
        kNotBegun,
        kMatches,
        kItemGroups,
        kDone
    };
    Stage stage = kNotBegun;
    size_t next = 0;  // the next match of the stage
    bool allOk = true;
    int count = 0;
    bool matched = false;
    TavJSValue itemGroups;
};

class TavScreen : public TavRewriteBase {
public:
    enum MatchCondition {
        MatchNone = 0,
        MatchAny = 1,
        MatchAll = 2
    };

    // Anything but an object gives a screen with the defaults and no
    // matches, which is never recognised.
    TavScreen(const TavJSValue &value, TavScreens *engine);
    ~TavScreen() override;
    TavScreen(const TavScreen &) = delete;
    TavScreen &operator=(const TavScreen &) = delete;

    // Runs every match over the engine's last snapshot, decides, and calls
    // the destinations. True when recognised.
    bool matchScreen(TavScreens *engine);
    // The same in slices: runs the matches (then, once recognised, the
    // item-group matches) from where progress stands, and stops before the
    // next one when the engine's clock has reached deadline (INT64_MAX: no
    // deadline); at least one runs per call. True once the screen is
    // decided and its destinations have run (isMatched tells the result).
    bool matchScreenUntil(TavScreens *engine, TavScreenProgress &progress, int64_t deadline);

    // Writes the rewrite items once, for the session of the engine's last
    // pass, with the item groups of the call.
    void rewrite(const TavJSValue &items, const TavJSValue &itemGroups);

    bool isMatched() const { return m_matched; }
    int matchCount() const { return m_matchCount; }
    bool matchedContinue() const { return m_matchedContinue; }
    bool unmatchedContinue() const { return m_unmatchedContinue; }
    bool isDebug() const { return m_debug; }
    MatchCondition matchCondition() const { return m_condition; }
    const std::vector<std::unique_ptr<TavScreenMatch>> &matches() const { return m_matches; }
    const std::vector<std::unique_ptr<TavScreenMatch>> &itemGroupMatches() const { return m_itemGroupMatches; }
    // The barcode matches of "barcodeMatches"; a recognised screen arms them
    // for barcode input.
    const std::vector<std::unique_ptr<TavBarcodeMatch>> &barcodeMatchList() const { return m_barcodeMatches; }
    TavScreens *engine() const { return m_engine; }

private:
    void _readMatches(const TavJSValue &matches);

    MatchCondition m_condition = MatchAll;
    bool m_matchedContinue = false;
    bool m_unmatchedContinue = true;
    bool m_debug = false;
    std::vector<std::unique_ptr<TavScreenMatch>> m_matches;
    std::vector<std::unique_ptr<TavScreenMatch>> m_itemGroupMatches;
    std::vector<std::unique_ptr<TavBarcodeMatch>> m_barcodeMatches;
    std::vector<TavHook> m_matchedDestinations;
    std::vector<TavHook> m_unmatchedDestinations;
    TavScreens *m_engine = nullptr;
    bool m_matched = false;
    int m_matchCount = 0;
};
