/*
 * Builds a screen from its JSON description, decides whether the engine's snapshot shows it, and
 * calls the hooks for the outcome. Matching runs in stages held in a TavScreenProgress: the
 * matches, the decision, the item groups if recognised, then the destinations. A slice can stop
 * before a further match and resume from the same progress, so the findings live there and reach
 * m_matched and m_matchCount for good only at the end. matchScreen is the same path without a
 * deadline.
 */
#include "rewrite/tav_screen.h"

#include "rewrite/tav_barcode_match.h"
#include "rewrite/tav_rewrite.h"
#include "rewrite/tav_screens.h"
#include "support/trace.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

bool tracingScreens()
{
    return g_nTraceRoute != 0 && (g_dwTraceMask & TRACE_MACROS) != 0;
}

bool booleanOr(const TavJSValue &value, bool otherwise)
{
    // Only a real boolean counts; a string or number in the document gives the default.
    return value.isBool() ? value.boolValue() : otherwise;
}

}  // namespace

TavScreen::TavScreen(const TavJSValue &value, TavScreens *engine) : TavRewriteBase(value), m_engine(engine)
{
    if (!value.isObject())
        return;
    m_matchedContinue = booleanOr(value["matchedContinue"], false);
    m_unmatchedContinue = booleanOr(value["unmatchedContinue"], true);
    m_debug = booleanOr(value["debug"], false);
    TavJSValue condition = value["matchCondition"];
    if (condition.isString() && std::strcmp(condition.stringValue(), "any") == 0)
        m_condition = MatchAny;
    else if (condition.isString() && std::strcmp(condition.stringValue(), "none") == 0)
        m_condition = MatchNone;

    TavJSValue matches = value["matches"];
    // "regex" is read only when "matches" is null; an empty "matches" array does not fall back to
    // it.
    _readMatches(matches.isNull() ? value["regex"] : matches);

    TavJSValue destinations = value["destinations"];
    // A bare array holds destinations for the matched case only; the unmatched ones need the
    // object form.
    if (destinations.isArray()) {
        TavHook::_fillDestinations(destinations, m_matchedDestinations);
    } else if (destinations.isObject()) {
        TavHook::_fillDestinations(destinations["matched"], m_matchedDestinations);
        TavHook::_fillDestinations(destinations["unmatched"], m_unmatchedDestinations);
    }

    TavJSValue itemGroups = value["itemGroups"];
    if (itemGroups.isObject()) {
        for (const std::string &name : itemGroups.keys()) {
            auto match = std::make_unique<TavScreenMatch>(itemGroups[name]);
            match->setGroupName(name);
            // Forced on because the kept texts are the item group itself; without them the hooks
            // would get no matched strings.
            match->setKeepMatches(true);
            m_itemGroupMatches.push_back(std::move(match));
        }
    }

    TavJSValue barcodes = value["barcodeMatches"];
    if (barcodes.isArray())
        for (const TavJSValue &element : barcodes.vector())
            m_barcodeMatches.push_back(std::make_unique<TavBarcodeMatch>(element, engine));
    else if (barcodes.isObject())
        m_barcodeMatches.push_back(std::make_unique<TavBarcodeMatch>(barcodes, engine));
}

TavScreen::~TavScreen() = default;

void TavScreen::_readMatches(const TavJSValue &matches)
{
    if (matches.isArray()) {
        for (const TavJSValue &element : matches.vector()) {
            auto match = std::make_unique<TavScreenMatch>(element);
            // Only switched on here, so a match that asks to keep its texts does so without debug
            // too. Kept texts with a name also join the item groups given to the matched hooks.
            if (m_debug)
                match->setKeepMatches(true);
            m_matches.push_back(std::move(match));
        }
    } else if (matches.isString()) {
        // A bare expression has no location to search: an invalid match.
        m_matches.push_back(std::make_unique<TavScreenMatch>(matches));
    }
}

bool TavScreen::matchScreen(TavScreens *engine)
{
    TavScreenProgress progress;
    // Without a deadline no slice stops early, so one call decides the screen and m_matched is
    // final.
    matchScreenUntil(engine, progress, INT64_MAX);
    return m_matched;
}

namespace {

// Whether a slice of a pass stops before the next match: only with a
// deadline, only when the clock has reached it.
bool pastDeadline(const TavScreens *engine, int64_t deadline)
{
    return deadline != INT64_MAX && engine->nowMs() >= deadline;
}

}  // namespace

bool TavScreen::matchScreenUntil(TavScreens *engine, TavScreenProgress &progress, int64_t deadline)
{
    const char *name = m_description.c_str();
    // Only a progress at kNotBegun resets the state, so a new pass needs a fresh progress, and a
    // resumed one must be handed back unchanged.
    if (progress.stage == TavScreenProgress::kNotBegun) {
        m_matched = false;
        m_matchCount = 0;
        progress = TavScreenProgress();
        TE_Trace(TRACE_MACROS, "TavScreen::%s: [%s]\n", "matchScreen", name);
        if (!engine)
            engine = m_engine;
        if (!engine)
            return true;
        progress.stage = TavScreenProgress::kMatches;
    }
    // Repeated for resumed slices, which skip the block above and may again be passed a null
    // engine.
    if (!engine)
        engine = m_engine;
    if (!engine)
        return true;

    // Every match runs, also after one failed: the counts and the kept
    // texts of all of them decide. What each adds is kept in the progress
    // at once, so a slice may stop between two matches (never before its
    // first, so every slice gets on).
    bool ranOne = false;
    while (progress.stage == TavScreenProgress::kMatches && progress.next < m_matches.size()) {
        if (ranOne && pastDeadline(engine, deadline))
            return false;
        ranOne = true;
        // next moves on before the match runs, so a resumed slice starts with the following match
        // and counts none twice.
        TavScreenMatch &match = *m_matches[progress.next++];
        bool ok = match.runMatch(engine);
        progress.allOk = progress.allOk && ok;
        if (ok && match.keepMatches()) {
            for (const TavJSValue &element : match.groupMatches().vector()) {
                if (!element.isObject())
                    continue;
                for (const std::string &member : element.keys()) {
                    // Text under an empty name has no key a hook could ask for and is left out.
                    if (member.empty())
                        continue;
                    if (progress.itemGroups.isNull())
                        progress.itemGroups = TavJSValueObject();
                    progress.itemGroups.add(member, element[member]);
                }
            }
        }
        // Added in 64 bits and held at INT_MAX, so a huge total cannot wrap to a negative count
        // and read as unmatched. A negative count adds nothing.
        progress.count = static_cast<int>(
            std::min<int64_t>(static_cast<int64_t>(progress.count) + std::max(match.matchCount(), 0), INT_MAX));
    }

    if (progress.stage == TavScreenProgress::kMatches) {
        m_matchCount = progress.count;
        bool matched = false;
        // allOk starts true, so the count test is what keeps a screen with an empty match list
        // from being recognised here. With two matches counting 3 and 0, allOk is false and the
        // total is 3: MatchAll fails, MatchAny succeeds and MatchNone fails.
        if (m_condition == MatchAll && progress.allOk && progress.count > 0) {
            matched = true;
            TE_Trace(TRACE_MACROS, "TavScreen::%s: MATCH_ALL for %d matches in [%s]\n", "matchScreen", progress.count,
                     name);
        } else if (m_condition == MatchAny && progress.count > 0) {
            matched = true;
            TE_Trace(TRACE_MACROS, "TavScreen::%s: MATCH_ANY for %d matches in [%s]\n", "matchScreen", progress.count,
                     name);
        } else if (m_condition == MatchNone && progress.count == 0) {
            matched = true;
            TE_Trace(TRACE_MACROS, "TavScreen::%s: MATCH_NONE in [%s]\n", "matchScreen", name);
        } else {
            TE_Trace(TRACE_MACROS, "TavScreen::%s: Running unmatched in [%s]\n", "matchScreen", name);
        }
        progress.matched = matched;
        // The decision is taken once; a later slice finds this stage and goes straight to the item
        // groups. next restarts at 0 because it now indexes the other list.
        progress.stage = TavScreenProgress::kItemGroups;
        progress.next = 0;
    }

    // The item groups of a recognised screen are matches too: a slice may
    // stop between them as well.
    while (progress.matched && progress.next < m_itemGroupMatches.size()) {
        // ranOne carries over from the first loop, so a slice that has already run a match can
        // stop before the first item group.
        if (ranOne && pastDeadline(engine, deadline))
            return false;
        ranOne = true;
        TavScreenMatch &match = *m_itemGroupMatches[progress.next++];
        // The result is ignored: an item group that finds nothing does not undo the recognition,
        // and its name is still added.
        match.runMatch(engine);
        if (progress.itemGroups.isNull())
            progress.itemGroups = TavJSValueObject();
        progress.itemGroups.add(match.groupName(), match.groupMatches());
    }

    // A hook run between two slices may have matched this screen on its
    // own; what this pass found is what counts here.
    m_matched = progress.matched;
    m_matchCount = progress.count;
    const TavJSValue itemGroups = progress.itemGroups;
    progress.stage = TavScreenProgress::kDone;
    // The engine's own app comes first; the host's session stands in when there is none.
    app_s *session = engine->app() ? engine->app() : engine->host().session;
    if (m_matched) {
        if (!itemGroups.isNull() && tracingScreens())
            TE_Trace(TRACE_MACROS, "TavScreen::%s: itemGroups = %s\n", "matchScreen", itemGroups.jsonString().c_str());
        // Copies: a destination may load more documents or run this screen
        // again, and must not pull the list from under the loop.
        std::vector<TavHook> destinations = m_matchedDestinations;
        for (TavHook &hook : destinations)
            hook.call(session, this, itemGroups);
    } else {
        std::vector<TavHook> destinations = m_unmatchedDestinations;
        // Unmatched hooks get a null value, even if some matches kept texts before the screen
        // failed its condition.
        for (TavHook &hook : destinations)
            hook.call(session, this, TavJSValue());
    }
    return true;
}

void TavScreen::rewrite(const TavJSValue &items, const TavJSValue &itemGroups)
{
    // Uses the engine given at construction, not one passed to matchScreen. The rewrite lives for
    // this one call, so its items are read afresh each time.
    TavRewrite rewrite(m_engine ? m_engine->app() : nullptr, items, m_engine);
    rewrite.run(itemGroups);
}
