#include "support/key_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace {

TEST(KeyNamesTable, ShapeOfTheTable)
{
    std::set<std::string> names;
    int records = 0;
    for (const keytrans_s *k = keytrans; k->name; ++k, ++records) {
        EXPECT_TRUE(names.insert(k->name).second) << "duplicate " << k->name;
        for (const char *c = k->name; *c; ++c)
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(*c))) << k->name;
        EXPECT_GT(k->key, 0) << k->name;
    }
    // The table is a fixed list of 167 records, aliases included, in the order
    // the lookups depend on (the first matching record wins).
    EXPECT_EQ(records, 167);
    EXPECT_STREQ(control_character_names[9], "TAB");
    EXPECT_STREQ(control_character_names[17], "XON");
    EXPECT_STREQ(control_character_names[19], "XOF");
    EXPECT_STREQ(control_character_names[25], "EOM");
    EXPECT_STREQ(control_character_names[31], "US");
}

TEST(KeyNamesKeyname, NamesOfCodes)
{
    struct Case {
        int code;
        const char *name;
    } cases[] = {
        {297, "C-HOME"},  // a control code of the table
        {13, "ENTER"},    // the table names 13 before the caret rule
        {9, "TAB"},
        {27, "ESC"},
        {1, "^A"},
        {0, "^@"},
        {31, "^_"},
        {127, "^?"},
        {300, "INS"},  // first of its aliases
        {301, "DELETE"},
        {319, "BACKSPACE"},
        {314, "KP*"},
        {313, "C-KP*"},  // kp* comes before c-print, which shares 313
        {304, "C-PRINT"},
        {281, "KP0"},
        {1144, "PA1"},  // before its alias @x
        {1120, "PF1"},
        {1143, "PF24"},
        {1202, "ANDRESERVED20"},
        {256, "F1"},
        {274, "F19"},
        {275, "PSE"},
        {1203, "F20"},
        {1207, "F24"},
        {329, "SF1"},
        {348, "SF20"},
        {349, "CF1"},
        {369, "AF1"},
        {389, "CSF1"},
        {408, "CSF20"},
        {409, "ALTA"},
        {434, "ALTZ"},
        {435, "ALT1"},
        {443, "ALT9"},
        {444, "ALT0"},
        {445, "ALT-"},
        {446, "ALT="},
        {32, " "},
        {65, "A"},
        {126, "~"},
        {200, "\xc8"},
        {513, "\x01"},
        {577, "A"},
        {767, "\xff"},
        {512, "<200>"},  // NUL would make an empty name
        {768, "<300>"},
        {1118, "<45e>"},
        {453, "<1c5>"},
        {490, "<1ea>"},
        {1154, "NONE"},
        {1168, "NONE"},
        {1208, "NONE"},
        {-1, "NONE"},
        {-32768, "NONE"},
        {2147483647, "NONE"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(keyname(c.code), c.name) << c.code;
}

// keyid is the inverse of keyname for every code keyname gives a key name.
TEST(KeyNamesKeyid, InverseOfKeynameForEveryNamedCode)
{
    for (int code = -2; code <= 1300; ++code) {
        std::string name = keyname(code);
        bool keyName = name.size() > 1 && name[0] != '^' && name[0] != '<' && name != "NONE";
        if (!keyName)
            continue;
        EXPECT_EQ(keyid(name.c_str()), code) << name;
    }
}

TEST(KeyNamesKeyid, CodesOfNames)
{
    struct Case {
        const char *name;
        int code;
    } cases[] = {
        {"C-Home", 297},
        {"kp0", 281},
        {"KP0", 281},
        {"c-kp0", -2},  // kp0 has no control code; 0 would end a TCS string
        {"c-kp.", -2},
        {"c-print", 304},  // a record of its own, before print
        {"print", 461},
        {"c-kp*", 313},
        {"insert", 300},
        {"@x", 1144},
        {"ALTz", 434},
        {"alt5", 439},
        {"alt0", 444},
        {"alt-", 445},
        {"alt=", 446},
        {"altctrl", 449},  // the table before the alt rule
        {"alt", -2},
        {"alt!", -2},
        {"pf25", -2},
        {"pf01", 1120},
        {"PA3", 1146},
        {"pa4", -2},
        {"pq", -2},
        {"f1", 256},
        {"F19", 274},
        {"f01", 256},
        {"f20", 1203},
        {"f24", 1207},
        {"f25", -2},
        {"f0", -2},
        {"f", -2},
        {"foo", -2},  // begins with f, but is no function key
        {"f99999999999999999999", -2},
        {"sf1", 329},
        {"sf20", 348},
        {"sf21", -2},
        {"cf3", 351},
        {"af20", 388},
        {"csf1", 389},
        {"csf0", -2},
        {"NONE", -1},
        {"none", -1},
        {"", -2},
        {"c-", -2},
        {"unknown", -2},
        {nullptr, -2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keyid(c.name), c.code) << (c.name ? c.name : "(null)");
}

TEST(KeyNamesKeyid, NeverGivesCodeZero)
{
    for (const keytrans_s *k = keytrans; k->name; ++k) {
        std::string control = std::string("c-") + k->name;
        EXPECT_NE(keyid(control.c_str()), 0) << control;
        EXPECT_NE(keyid(k->name), 0) << k->name;
    }
    for (const char *prefix : {"f", "F", "sf", "cf", "af", "csf", "pf", "pa", "alt"}) {
        for (int n = -3; n <= 40; ++n) {
            std::string name = prefix + std::to_string(n);
            EXPECT_NE(keyid(name.c_str()), 0) << name;
        }
    }
}

TEST(KeyNamesChname, DisplayModes)
{
    struct Case {
        int code;
        int mode;
        const char *name;
    } cases[] =
        {
            {155, 3, "+<ESC>"}, {27, 3, "<ESC>"}, {0, 3, "<NUL>"}, {127, 3, "<DEL>"}, {255, 3, "+<DEL>"},
            {65, 3, "A"},       {193, 3, "+A"},   {27, 2, "1b "},  {0x141, 2, "41 "}, {-1, 2, "ff "},
            {27, 4, "^["},      {1, 4, "^A"},     {155, 4, "+^["}, {65, 4, "A"},      {193, 4, "+A"},
            {276, 4, "UP"},  // a key code is named, not cut to its low byte
            {276, 5, "UP"},     {13, 5, "ENTER"}, {65, 1, ""},     {65, 0, ""},       {65, 6, ""},
            {65, -7, ""},
        };
    for (const Case &c : cases)
        EXPECT_STREQ(chname(c.code, c.mode), c.name) << c.code << " mode " << c.mode;
}

}  // namespace
