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
    _readMatches(matches.isNull() ? value["regex"] : matches);

    TavJSValue destinations = value["destinations"];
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
    m_matched = false;
    m_matchCount = 0;
    bool allOk = true;
    TavJSValue itemGroups;
    const char *name = m_description.c_str();
    TE_Trace(TRACE_MACROS, "TavScreen::%s: [%s]\n", "matchScreen", name);
    if (!engine)
        engine = m_engine;
    if (!engine)
        return false;

    // Every match runs, also after one failed: the counts and the kept
    // texts of all of them decide.
    for (const std::unique_ptr<TavScreenMatch> &match : m_matches) {
        bool ok = match->runMatch(engine);
        allOk = allOk && ok;
        if (ok && match->keepMatches()) {
            for (const TavJSValue &element : match->groupMatches().vector()) {
                if (!element.isObject())
                    continue;
                for (const std::string &member : element.keys()) {
                    if (member.empty())
                        continue;
                    if (itemGroups.isNull())
                        itemGroups = TavJSValueObject();
                    itemGroups.add(member, element[member]);
                }
            }
        }
        m_matchCount = static_cast<int>(
            std::min<int64_t>(static_cast<int64_t>(m_matchCount) + std::max(match->matchCount(), 0), INT_MAX));
    }

    if (m_condition == MatchAll && allOk && m_matchCount > 0) {
        m_matched = true;
        TE_Trace(TRACE_MACROS, "TavScreen::%s: MATCH_ALL for %d matches in [%s]\n", "matchScreen", m_matchCount, name);
    } else if (m_condition == MatchAny && m_matchCount > 0) {
        m_matched = true;
        TE_Trace(TRACE_MACROS, "TavScreen::%s: MATCH_ANY for %d matches in [%s]\n", "matchScreen", m_matchCount, name);
    } else if (m_condition == MatchNone && m_matchCount == 0) {
        m_matched = true;
        TE_Trace(TRACE_MACROS, "TavScreen::%s: MATCH_NONE in [%s]\n", "matchScreen", name);
    } else {
        TE_Trace(TRACE_MACROS, "TavScreen::%s: Running unmatched in [%s]\n", "matchScreen", name);
    }

    app_s *session = engine->app() ? engine->app() : engine->host().session;
    if (m_matched) {
        for (const std::unique_ptr<TavScreenMatch> &match : m_itemGroupMatches) {
            match->runMatch(engine);
            if (itemGroups.isNull())
                itemGroups = TavJSValueObject();
            itemGroups.add(match->groupName(), match->groupMatches());
        }
        if (!itemGroups.isNull() && tracingScreens())
            TE_Trace(TRACE_MACROS, "TavScreen::%s: itemGroups = %s\n", "matchScreen", itemGroups.jsonString().c_str());
        // Copies: a destination may load more documents or run this screen
        // again, and must not pull the list from under the loop.
        std::vector<TavHook> destinations = m_matchedDestinations;
        for (TavHook &hook : destinations)
            hook.call(session, this, itemGroups);
    } else {
        std::vector<TavHook> destinations = m_unmatchedDestinations;
        for (TavHook &hook : destinations)
            hook.call(session, this, TavJSValue());
    }
    return m_matched;
}

void TavScreen::rewrite(const TavJSValue &items, const TavJSValue &itemGroups)
{
    TavRewrite rewrite(m_engine ? m_engine->app() : nullptr, items, m_engine);
    rewrite.run(itemGroups);
}
