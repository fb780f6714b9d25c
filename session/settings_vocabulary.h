// The keys of a session's settings dictionary: for each, how the session reads
// it and what a missing key means, and the default dictionary a first start
// writes. Every reader in the session core goes through these calls, so a key's
// meaning when absent is stated once.
#pragma once

#include <string>

class TavDict;

enum class SettingType : unsigned char {
    Text,
    Integer,
    Boolean
};

// One key of the vocabulary. Numbered families ("prnopt2", "RGBMap7") are one
// row: the digits firstSuffix..lastSuffix may follow the name, and the bare
// name is a key of its own only when bare is set.
struct SettingKey {
    const char *name;
    SettingType type;
    // The value read when the key is missing, as the text a file would hold;
    // null when a missing key means "leave what is in force" ("wrap").
    const char *whenMissing;
    int firstSuffix = -1;
    int lastSuffix = -1;
    bool bare = true;
};

// Where a value of the default dictionary comes from.
enum class DefaultSource : unsigned char {
    Literal,
    UserName,   // the environment variable USER; the key is left out without it
    SshFolder,  // HOME followed by "/.ssh"; empty without HOME
};

struct DefaultSetting {
    const char *name;
    const char *value;
    DefaultSource source;
};

// The vocabulary, and the default dictionary in the order it is written.
extern const SettingKey kSettingKeys[];
extern const int kSettingKeyCount;
extern const DefaultSetting kDefaultSettings[];
extern const int kDefaultSettingCount;

// Print pages: a channel whose "printcols" or "printlines" is 0 prints 80
// columns by 65 lines.
constexpr int kDefaultPrintColumns = 80;
constexpr int kDefaultPrintLines = 65;

// The row a key belongs to (letter case ignored), or null.
const SettingKey *settings_find(const char *key);

// Reads through the vocabulary: a missing key gives its row's value. A key
// outside the vocabulary is a fault of the caller: traced under the errors
// flag and read as 0, false or the empty text. A null dictionary reads as an
// empty one.
int settings_int(TavDict *dict, const char *key);
bool settings_bool(TavDict *dict, const char *key);
std::string settings_string(TavDict *dict, const char *key);
// The key is there with a non-empty value.
bool settings_has_value(TavDict *dict, const char *key);
// The key name for channel 1 to 6 of a print-channel family: no suffix for
// channel 1, the digit for the others ("prnopt", "prnopt2").
std::string settings_channel_key(const char *name, int channel);
