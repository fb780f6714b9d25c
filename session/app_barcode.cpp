// The session's entry for scanned barcodes, also fed by received MQTT
// messages: hooks and barcode matches may take a barcode; otherwise it is
// typed into the host with its scan texts around it.
#include <string>

#include "session/app_keys.h"
#include "session/app_connect.h"
#include "session/app_mqtt.h"
#include "session/app_neutral_calls.h"
#include "support/tav_dict.h"
#include "support/tav_js_value.h"

bool app_send_barcode(app_s *app, const std::string &type, const std::string &value)
{
    if (!app || !app->dict)
        return false;
    std::string pre = app_translate_string_to_utf8(app->dict->stringValueForKey("preScanText").c_str());
    std::string post = app_translate_string_to_utf8(app->dict->stringValueForKey("postScanText").c_str());
    bool enter = app->dict->boolValueForKey("scanEnter");
    std::string processed = pre + value + post;
    if (enter)
        processed += "\r";

    TavJSValueObject scan;
    scan.setWithPath("type.matchedString", TavJSValue(type));
    scan.setWithPath("barcode.matchedString", TavJSValue(value));
    scan.setWithPath("processedBarcode.matchedString", TavJSValue(processed));
    bool consumed = app_run_event(app, "barcodeScan", scan);
    if (app_process_barcode(app, type, processed))
        consumed = true;
    if (consumed)
        return true;
    // A zero byte is no key: senders end their text with one (this session's
    // own publishes do), and what follows it (the post text, the Return)
    // must still be typed.
    std::string typed;
    for (char c : processed) {
        if (c != '\0')
            typed += c;
    }
    if (!app_will_string_fit(app, typed.c_str()))
        return false;
    app_send_utf8(app, typed.c_str());
    return true;
}
