// TavBarcodeMatch: a rule for scanned barcodes (and MQTT messages, which
// arrive as scans of type "MQTT"). A recognised screen arms its barcode
// matches; a scan is offered to every armed one, which tests its type and the
// cursor's place, searches the scanned value with its expression and calls
// its matched or unmatched destinations.
#pragma once

#include "rewrite/tav_hook.h"
#include "rewrite/tav_location.h"
#include "rewrite/tav_match.h"

#include <string>
#include <vector>

class TavScreens;

class TavBarcodeMatch : public TavMatch {
public:
    // value: "regex" and the other members of a match, "destinations",
    // "location", "type". The engine answers where the cursor is.
    TavBarcodeMatch(const TavJSValue &value, TavScreens *engine);

    // True when at least one destination hook was called.
    virtual bool runMatch(app_s *session, const std::string &type, const std::string &value);

    const std::string &type() const { return m_type; }
    const TavLocation &location() const { return m_location; }
    size_t matchedDestinationCount() const { return m_matchedDestinations.size(); }
    size_t unmatchedDestinationCount() const { return m_unmatchedDestinations.size(); }

protected:
    int scanCallback(int n, int position, const TavRegexRegion &region) override;

private:
    std::vector<TavHook> m_matchedDestinations;
    std::vector<TavHook> m_unmatchedDestinations;
    TavLocation m_location;
    std::string m_type;
    std::u16string m_subject;  // the scanned value during a run
    TavScreens *m_engine;
};
