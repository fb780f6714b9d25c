// TavScreenMatch: one test of a screen definition. It searches its
// expression in regions of the snapshot (its locations, each cut to the
// screen), or in the runs of cells that carry given attributes, and adds the
// variable and cursor tests every match may carry. Each run rebuilds the
// group results: one element per match found (an object of group name ->
// {"matchedString", "location"} when the texts are kept, else null), and one
// per location read without an expression.
#pragma once

#include "rewrite/tav_location.h"
#include "rewrite/tav_match.h"
#include "rewrite/tav_rewrite_attribute.h"

#include <vector>

class TavScreens;

class TavScreenMatch : public TavMatch {
public:
    // An object, or a string (an expression without a location, which is
    // never searched: the match is invalid).
    explicit TavScreenMatch(const TavJSValue &value);
    ~TavScreenMatch() override;

    // One run over the engine's last snapshot; true when anything counted.
    bool runMatch(TavScreens *engine);

    bool keepMatches() const { return m_keepMatches; }
    void setKeepMatches(bool keep) { m_keepMatches = keep; }
    // The description was an object. (TavMatch::isValid says whether the
    // expression compiled.)
    bool isValid() const { return m_objectValid; }
    const std::vector<TavLocation> &locations() const { return m_locations; }
    const TavRewriteAttribute &attributes() const { return m_attributes; }

    TavJSValue jsonValue() override;
    void jsonValue(TavJSValue &object) override;

protected:
    int scanCallback(int n, int position, const TavRegexRegion &region) override;

private:
    void _runMatchAtLocation(const TavLocation &location);
    void _runAttributeRuns(const TavLocation &location);
    void _traceSearchedText(const char16_t *start, const char16_t *end) const;
    std::string _locationString(const TavScreenArea &area) const;
    void _addCount(int64_t count);
    void _appendResult(const TavJSValue &element);

    bool m_objectValid = false;
    bool m_keepMatches = false;
    TavScreens *m_engine = nullptr;
    TavRewriteAttribute m_attributes;
    std::vector<TavLocation> m_locations;
    // During a search only: the location searched and the unit its search
    // range starts at (0 for the whole snapshot).
    const TavLocation *m_current = nullptr;
    int m_currentStart = 0;
    int m_currentEnd = 0;
};
