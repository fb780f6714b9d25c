// The settings vocabulary: every key's value when missing and in the default
// dictionary, numbered key families, and the default file a first start
// writes.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "session/app_core.h"
#include "session/settings_vocabulary.h"
#include "session/tests/session_test_support.h"
#include "support/tav_dict.h"

namespace {

using sessiontest::readFile;
using sessiontest::TraceCapture;

// One key as a user's file and a first start see it: its type, what an empty
// dictionary reads, and what the default dictionary holds (null: the key is
// not written there, so it reads as when missing).
struct KeyCase {
    const char *key;
    SettingType type;
    const char *missing;
    const char *byDefault;
};

constexpr SettingType T = SettingType::Text;
constexpr SettingType I = SettingType::Integer;
constexpr SettingType B = SettingType::Boolean;

// clang-format off
const KeyCase kKeyCases[] = {
    {"default", I, "0", "1"},
    {"Filename", T, "", nullptr},
    {"ConfigTitle", T, "", "Black on White"},
    {"nosave", B, "0", nullptr},
    {"configured", B, "0", nullptr},
    {"screenMatching", B, "1", nullptr},
    {"MatchingFile", T, "", nullptr},
    {"KeymapFile", T, "", nullptr},
    {"externalKeymap", T, "", nullptr},
    {"node", T, "", ""},
    {"commtype", I, "0", "7"},
    {"port", I, "0", "23"},
    {"sshport", I, "0", "22"},
    {"user", T, "", "tester"},
    {"teltermtype", T, "", ""},
    {"connTimeout", I, "25", nullptr},
    {"autologin", I, "0", nullptr},
    {"autologinMacroHash", T, "", nullptr},
    {"closedisc", B, "0", nullptr},
    {"preventDisconnect", I, "0", nullptr},
    {"autoreconnect", I, "0", nullptr},
    {"ignoreConnectErrors", I, "0", nullptr},
    {"passwordHash", T, "", nullptr},
    {"passphraseHash", T, "", nullptr},
    {"useAuth", I, "0", "1"},
    {"usePub", I, "0", "1"},
    {"sshConfigDir", T, "", "/home/tester/.ssh"},
    {"hka", I, "0", "1"},
    {"emulate", I, "0", "24"},
    {"lines", I, "0", "25"},
    {"col", I, "0", "80"},
    {"vextend", I, "0", nullptr},
    {"vextendFontSize", I, "0", nullptr},
    {"offsetLeft", I, "0", nullptr},
    {"cursor", I, "0", "0"},
    {"mode", I, "0", nullptr},
    {"bsdel", I, "0", "0"},
    {"charset", I, "0", "0"},
    {"MBMode", I, "0", "1"},
    {"silenceBEL", I, "0", nullptr},
    {"wruchar", I, "0", "5"},
    {"wru", T, "", ""},
    {"clearEmulator", B, "0", nullptr},
    {"em3270idx", I, "0", nullptr},
    {"TE3270EnExAtt", I, "0", "1"},
    {"em5250idx", I, "0", nullptr},
    {"IBMBlankChar", T, "", nullptr},
    {"AuxKeyboard", T, "", nullptr},
    {"PasteLineEnding", T, "\\r", "\\r"},
    {"CopyLineEnding", T, "", "\\n"},
    {"cptrxin", T, "", "STD 437 MS-DOS Latin US"},
    {"cptrxout", T, "", "STD 437 MS-DOS Latin US"},
    {"cpdecmn", T, "", "VT200 Multinational Mapping"},
    {"cpdecsg", T, "", "VT200 Special Graphics Mapping"},
    {"cpdecvt", T, "", "VT100 Special Graphics Mapping"},
    {"colorfg0", I, "0", "1"},
    {"colorbg0", I, "0", "16"},
    {"colorfg4", I, "0", "15"},
    {"CursorColor", I, "0", "1"},
    {"colorfg5", I, "12", nullptr},
    {"colorfg6", I, "8", nullptr},
    {"colorfg7", I, "16", nullptr},
    {"colorfg8", I, "11", nullptr},
    {"3270colfg0", I, "0", nullptr},
    {"3270colfg3", I, "0", nullptr},
    {"5250colfg26", I, "0", nullptr},
    {"RGBMap0", T, "", nullptr},
    {"RGBMap18", T, "", nullptr},
    {"prnopt", I, "0", nullptr},
    {"prnopt6", I, "0", nullptr},
    {"prnfllst2", T, "", nullptr},
    {"printcols", I, "0", nullptr},
    {"printlines3", I, "0", nullptr},
    {"prfile_bkm1", T, "", nullptr},
    {"prfile_bkm6", T, "", nullptr},
    {"aux_devport", T, "", nullptr},
    {"aux_baud", I, "0", nullptr},
};
// clang-format on

std::string readAs(TavDict *dict, const KeyCase &c)
{
    switch (c.type) {
    case SettingType::Integer: return std::to_string(settings_int(dict, c.key));
    case SettingType::Boolean: return settings_bool(dict, c.key) ? "1" : "0";
    case SettingType::Text: break;
    }
    return settings_string(dict, c.key);
}

class SettingsVocabularyTest : public sessiontest::AsTester<> {};

TEST_F(SettingsVocabularyTest, EveryKeyReadsItsValueWhenMissingAndInTheDefaults)
{
    TavDict empty;
    std::unique_ptr<TavDict> defaults(app_create_default_dictionary());
    TraceCapture trace;
    for (const KeyCase &c : kKeyCases) {
        const SettingKey *row = settings_find(c.key);
        ASSERT_NE(row, nullptr) << c.key;
        EXPECT_EQ(row->type, c.type) << c.key;
        EXPECT_EQ(readAs(&empty, c), c.missing) << c.key;
        EXPECT_EQ(readAs(nullptr, c), c.missing) << c.key << " without a dictionary";
        EXPECT_EQ(readAs(defaults.get(), c), c.byDefault ? c.byDefault : c.missing) << c.key;
    }
    // None of them is a fault of the reader.
    EXPECT_EQ(trace.text(), "");
}

TEST_F(SettingsVocabularyTest, EveryKeyOfTheDefaultsBelongsToTheVocabulary)
{
    std::unique_ptr<TavDict> defaults(app_create_default_dictionary());
    for (const auto &entry : defaults->getMap())
        EXPECT_NE(settings_find(entry.first.c_str()), nullptr) << entry.first;
}

TEST_F(SettingsVocabularyTest, TheDefaultDictionaryIsTheGoldenFile)
{
    std::unique_ptr<TavDict> defaults(app_create_default_dictionary());
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/default.tpx";
    ASSERT_TRUE(defaults->saveDict(path.c_str()));
    std::string golden = readFile(ZEL_TEST_DATA_DIR "/data/default.tpx");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(readFile(path), golden);
}

TEST(SettingsVocabulary, KeyNamesAndNumberedFamilies)
{
    const struct {
        const char *key;
        const char *row;  // null: no key of the vocabulary
    } cases[] = {
        {"filename", "filename"}, {"FILENAME", "filename"},
        {"Filename", "filename"}, {"prnopt", "prnopt"},
        {"prnopt2", "prnopt"},    {"PRNOPT6", "prnopt"},
        {"prnopt1", nullptr},  // channel 1 has no suffix
        {"prnopt7", nullptr},     {"prfile_bkm1", "prfile_bkm"},
        {"prfile_bkm", nullptr},  // the digit is there for channel 1 too
        {"prfile_bkm0", nullptr}, {"RGBMap18", "RGBMap"},
        {"RGBMap19", nullptr},    {"RGBMap07", nullptr},
        {"RGBMap", nullptr},      {"RGBMap-1", nullptr},
        {"3270colfg4", nullptr},  {"5250colfg1", nullptr},
        {"nosuchkey", nullptr},   {"", nullptr},
    };
    for (const auto &c : cases) {
        const SettingKey *row = settings_find(c.key);
        if (!c.row)
            EXPECT_EQ(row, nullptr) << c.key;
        else
            EXPECT_TRUE(row && std::string(row->name) == c.row) << c.key;
    }
    EXPECT_EQ(settings_find(nullptr), nullptr);
    EXPECT_EQ(settings_channel_key("prnopt", 1), "prnopt");
    EXPECT_EQ(settings_channel_key("prnopt", 2), "prnopt2");
}

TEST(SettingsVocabulary, ValuesAsAFileHoldsThem)
{
    TavDict dict;
    const struct {
        const char *key;
        const char *text;
        int number;
    } cases[] = {
        {"lines", "30 rows", 30},         // leading digits
        {"col", "99999999999", INT_MAX},  // saturates
        {"printpause", "-99999999999", INT_MIN},
        {"connTimeout", "", 0},  // present but empty: not the missing value
        {"colorfg5", "x", 0},
    };
    for (const auto &c : cases) {
        dict.setStringForKey(c.key, c.text);
        EXPECT_EQ(settings_int(&dict, c.key), c.number) << c.key << "=" << c.text;
    }
    dict.setStringForKey("screenMatching", "0");
    EXPECT_FALSE(settings_bool(&dict, "screenMatching"));
    dict.setStringForKey("wrap", "");
    EXPECT_FALSE(settings_has_value(&dict, "wrap"));
    dict.setStringForKey("wrap", "0");
    EXPECT_TRUE(settings_has_value(&dict, "wrap"));
}

TEST(SettingsVocabulary, AKeyOutsideTheVocabularyIsTracedAndReadsEmpty)
{
    TavDict dict;
    dict.setStringForKey("madeUp", "7");
    TraceCapture trace;
    EXPECT_EQ(settings_int(&dict, "madeUp"), 7);
    EXPECT_EQ(settings_string(&dict, "otherMadeUp"), "");
    EXPECT_NE(trace.text().find("madeUp is no session setting"), std::string::npos);
}

}  // namespace
