// The session settings vocabulary: one row per key the session core reads or
// writes, and the default dictionary of a first start.
#include "session/settings_vocabulary.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

// Maps a key name to a row of a constant table and uses that row's text as the fallback when a
// settings dictionary is read. Each typed reader looks up the row first, which traces an unknown
// key, then converts the fallback to its own return type and passes it to the dictionary. The
// reader that is called decides the result's type; the row's type column is not consulted here. A
// second table holds first-start values, which may differ from the fallbacks: "port" starts as 23
// but reads as 0 when absent. Both tables are constant, so the calls need no particular order.
constexpr SettingType T = SettingType::Text;
constexpr SettingType I = SettingType::Integer;
constexpr SettingType B = SettingType::Boolean;

}  // namespace

// clang-format off
const SettingKey kSettingKeys[] = {
    // Files and identity.
    {"default", I, "0"},
    {"filename", T, ""},
    {"ConfigTitle", T, ""},
    {"nosave", B, "0"},
    {"configured", B, "0"},
    {"screenMatching", B, "1"},
    {"MatchingFile", T, ""},
    {"KeymapFile", T, ""},
    {"externalKeymap", T, ""},
    // Connection.
    {"node", T, ""},
    {"commtype", I, "0"},
    {"port", I, "0"},
    {"sshport", I, "0"},
    {"user", T, ""},
    {"teltermtype", T, ""},
    {"connTimeout", I, "25"},
    {"autologin", I, "0"},
    {"autologinMacroHash", T, ""},
    {"closedisc", B, "0"},
    {"preventDisconnect", I, "0"},
    {"autoreconnect", I, "0"},
    {"ignoreConnectErrors", I, "0"},
    {"passwordHash", T, ""},
    {"passphraseHash", T, ""},
    {"password", T, ""},
    {"sshPassphrase", T, ""},
    {"sslPrivateKeyPassword", T, ""},
    {"sslPrivateKey", T, ""},
    {"useStartTLS", T, ""},
    {"useAuth", I, "0"},
    {"usePub", I, "0"},
    {"sshConfigDir", T, ""},
    {"sshPublicKey", T, ""},
    {"sshAutoKey", B, "0"},
    {"hka", I, "0"},
    // Terminal.
    {"emulate", I, "0"},
    {"lines", I, "0"},
    {"col", I, "0"},
    {"pflines", I, "0"},
    {"pfcol", I, "0"},
    {"llines", I, "0"},
    {"lcol", I, "0"},
    {"lflines", I, "0"},
    {"lfcol", I, "0"},
    {"vextend", I, "0"},
    {"vextendFontSize", I, "0"},
    {"offsetLeft", I, "0"},
    {"offsetRight", I, "0"},
    {"offsetTop", I, "0"},
    {"offsetBottom", I, "0"},
    {"cursor", I, "0"},
    {"mode", I, "0"},
    {"bsdel", I, "0"},
    {"charset", I, "0"},
    {"MBMode", I, "0"},
    {"maskpar", I, "0"},
    {"cleartosb", I, "0"},
    {"vt4207mode", I, "0"},
    {"silenceBEL", I, "0"},
    {"wrap", I, nullptr},
    {"wruchar", I, "0"},
    {"wru", T, ""},
    {"borderDetect", I, "0"},
    {"preventOverrun", I, "0"},
    {"useNewFontCalc", I, "0"},
    {"clearEmulator", B, "0"},
    {"em3270idx", I, "0"},
    {"TE3270EnExAtt", I, "0"},
    {"ibmterminalname", T, ""},
    {"underlineFields", I, "0"},
    {"NumericOverride", I, "0"},
    {"SpecialRingBell", I, "0"},
    {"em5250idx", I, "0"},
    {"FieldDots", I, "0"},
    {"DBCSStartChar", T, ""},
    {"DBCSEndChar", T, ""},
    {"IBMBlankChar", T, ""},
    {"typeAheadDisabled", I, "0"},
    {"AuxKeyboard", T, ""},
    {"ShowAuxKeyboard", I, "0"},
    {"PasteLineEnding", T, "\\r"},
    {"CopyLineEnding", T, ""},
    // Code pages.
    {"cptrxin", T, ""},
    {"cptrxout", T, ""},
    {"cpdecmn", T, ""},
    {"cpdecsg", T, ""},
    {"cpdecvt", T, ""},
    // Colours: numbers of the active terminal's palette, counted from 1.
    {"colorfg0", I, "0"},
    {"colorbg0", I, "0"},
    {"colorfg4", I, "0"},
    {"CursorColor", I, "0"},
    {"colorfg5", I, "12"},
    {"colorfg6", I, "8"},
    {"colorfg7", I, "16"},
    {"colorfg8", I, "11"},
    {"3270colfg", I, "0", 0, 3, false},
    {"5250colfg0", I, "0"},
    {"5250colfg2", I, "0"},
    {"5250colfg8", I, "0"},
    {"5250colfg16", I, "0"},
    {"5250colfg18", I, "0"},
    {"5250colfg24", I, "0"},
    {"5250colfg26", I, "0"},
    {"RGBMap", T, "", 0, 18, false},
    // Print channels: no suffix for channel 1, "2" to "6" for the others.
    {"prnopt", I, "0", 2, 6},
    {"prnfllst", T, "", 2, 6},
    {"prnftype", I, "0", 2, 6},
    {"IgnorePrintStop", I, "0", 2, 6},
    {"PrintStop", I, "0", 2, 6},
    {"printpause", I, "0", 2, 6},
    {"printlines", I, "0", 2, 6},
    {"printcols", I, "0", 2, 6},
    {"prfile_bkm", T, "", 1, 6, false},
    // Auxiliary port.
    {"aux_devport", T, ""},
    {"aux_port", I, "0"},
    {"aux_baud", I, "0"},
    {"aux_wordlen", I, "0"},
    {"aux_stopbits", I, "0"},
    {"aux_parity", I, "0"},
    {"aux_dsrdtr", I, "0"},
    {"aux_xon", I, "0"},
    {"aux_rtscts", I, "0"},
};
// The header declares the array without a length, so code elsewhere needs this count to walk it.
// It is computed from the table and follows when rows are added or removed.
const int kSettingKeyCount = sizeof kSettingKeys / sizeof kSettingKeys[0];

// What a first start writes, in this order.
const DefaultSetting kDefaultSettings[] = {
    {"node", "", DefaultSource::Literal},
    {"commtype", "7", DefaultSource::Literal},
    {"sshport", "22", DefaultSource::Literal},
    {"port", "23", DefaultSource::Literal},
    {"user", "", DefaultSource::UserName},
    {"teltermtype", "", DefaultSource::Literal},
    {"cursor", "0", DefaultSource::Literal},
    {"hka", "1", DefaultSource::Literal},
    {"useAuth", "1", DefaultSource::Literal},
    {"usePub", "1", DefaultSource::Literal},
    {"bsdel", "0", DefaultSource::Literal},
    {"TE3270EnExAtt", "1", DefaultSource::Literal},
    {"default", "1", DefaultSource::Literal},
    {"lines", "25", DefaultSource::Literal},
    {"col", "80", DefaultSource::Literal},
    {"emulate", "24", DefaultSource::Literal},  // a 3270 terminal
    {"colorfg0", "1", DefaultSource::Literal},
    {"colorbg0", "16", DefaultSource::Literal},
    {"colorfg4", "15", DefaultSource::Literal},
    {"MBMode", "1", DefaultSource::Literal},  // UTF-8
    {"CursorColor", "1", DefaultSource::Literal},
    {"cptrxin", "STD 437 MS-DOS Latin US", DefaultSource::Literal},
    {"cptrxout", "STD 437 MS-DOS Latin US", DefaultSource::Literal},
    {"ConfigTitle", "Black on White", DefaultSource::Literal},
    {"wruchar", "5", DefaultSource::Literal},
    {"wru", "", DefaultSource::Literal},
    {"charset", "0", DefaultSource::Literal},
    {"cpdecmn", "VT200 Multinational Mapping", DefaultSource::Literal},
    {"cpdecsg", "VT200 Special Graphics Mapping", DefaultSource::Literal},
    {"cpdecvt", "VT100 Special Graphics Mapping", DefaultSource::Literal},
    {"PasteLineEnding", "\\r", DefaultSource::Literal},
    {"CopyLineEnding", "\\n", DefaultSource::Literal},
    {"sshConfigDir", "", DefaultSource::SshFolder},
};
const int kDefaultSettingCount = sizeof kDefaultSettings / sizeof kDefaultSettings[0];
// clang-format on

const SettingKey *settings_find(const char *key)
{
    // A null key has to stop here, because the comparisons below would read through it.
    if (!key || !*key)
        return nullptr;
    // Whole names are tried over the entire table first, so a name that itself ends in digits,
    // such as "colorfg0", finds its own row before digits are considered as a suffix. A row with
    // bare unset is passed over: "RGBMap" without a number is no key.
    for (const SettingKey &row : kSettingKeys)
        if (row.bare && strcasecmp(row.name, key) == 0)
            return &row;
    // A numbered family: the name, then only decimal digits naming a suffix
    // in the row's range ("RGBMap07" is no key of it).
    for (const SettingKey &row : kSettingKeys) {
        // The default of -1 marks a row without numbered forms, so "port2" does not become a form
        // of "port".
        if (row.firstSuffix < 0)
            continue;
        size_t length = std::strlen(row.name);
        if (strncasecmp(row.name, key, length) != 0)
            continue;
        // Still inside the key: one shorter than the row's name would already have differed at its
        // terminating zero.
        const char *digits = key + length;
        size_t count = std::strspn(digits, "0123456789");
        // The digits must run to the end of the key. A lone "0" passes, since "3270colfg0" is
        // valid, but a leading zero before another digit does not, so each number has one
        // spelling. Two digits cover the largest suffix in the table, 18, and keep atoi far from
        // overflow; a row with a three-digit suffix would need this limit raised.
        if (count == 0 || count > 2 || digits[count] != '\0' || (count == 2 && digits[0] == '0'))
            continue;
        int suffix = std::atoi(digits);
        // With the range 2 to 6, "prnopt2" gives the "prnopt" row while "prnopt1" and "prnopt12"
        // give null.
        if (suffix >= row.firstSuffix && suffix <= row.lastSuffix)
            return &row;
    }
    return nullptr;
}

namespace {

// Finds the row and traces a miss under the calling reader's name. A null result does not end the
// read: the readers carry on with a fallback of their own.
const SettingKey *rowOf(const char *key, const char *reader)
{
    const SettingKey *row = settings_find(key);
    if (!row)
        TE_Trace(TRACE_ERRORS, "%s: %s is no session setting\n", reader, key ? key : "(null)");
    return row;
}

}  // namespace

// An absent "colorfg5" reads as 12, the text in its row. "wrap" has no such text and falls back to
// 0, so a caller that must tell a missing "wrap" from a stored 0 has to ask settings_has_value
// first.
int settings_int(TavDict *dict, const char *key)
{
    const SettingKey *row = rowOf(key, "settings_int");
    const char *missing = row && row->whenMissing ? row->whenMissing : "0";
    int fallback = static_cast<int>(std::strtol(missing, nullptr, 10));
    // Tested after the row lookup, so an unknown key is traced even when there is no dictionary.
    if (!dict || !key)
        return fallback;
    return dict->intValueForKey(key, fallback);
}

bool settings_bool(TavDict *dict, const char *key)
{
    const SettingKey *row = rowOf(key, "settings_bool");
    const char *missing = row && row->whenMissing ? row->whenMissing : "0";
    // A fallback counts as true when its text starts with a non-zero number: "1" for
    // "screenMatching" gives true, "0" for "nosave" gives false.
    bool fallback = std::strtol(missing, nullptr, 10) != 0;
    if (!dict || !key)
        return fallback;
    return dict->boolValueForKey(key, fallback);
}

// The fallback is returned exactly as the table spells it. For "PasteLineEnding" that is two
// characters, a backslash and an r, not a carriage return, so the escape is still to be
// interpreted by whoever uses the text.
std::string settings_string(TavDict *dict, const char *key)
{
    const SettingKey *row = rowOf(key, "settings_string");
    const char *missing = row && row->whenMissing ? row->whenMissing : "";
    if (!dict || !key)
        return missing;
    return dict->stringValueForKey(key, missing);
}

bool settings_has_value(TavDict *dict, const char *key)
{
    // Called for its trace alone. The row's fallback plays no part in the answer: an absent
    // "colorfg5" gives false here although settings_int reads it as 12.
    rowOf(key, "settings_has_value");
    if (!dict || !key)
        return false;
    const char *value = dict->charValueForKey(key);
    // A stored "0" counts as a value; a null pointer or an empty text does not.
    return value && *value;
}

// Any channel of 1 or less gives the bare name, and there is no upper check: channel 7 of "prnopt"
// gives "prnopt7", which settings_find then rejects.
std::string settings_channel_key(const char *name, int channel)
{
    // A std::string must not be built from a null pointer, so a null name becomes an empty one.
    std::string key = name ? name : "";
    if (channel > 1)
        key += std::to_string(channel);
    return key;
}
