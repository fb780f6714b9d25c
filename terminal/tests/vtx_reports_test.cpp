// Replies of the ANSI/VT family and the device control strings: bytes in,
// replies and state out.
#include <cstring>
#include <string>

#include "terminal/tests/te_test_support.h"
#include "terminal/vt/vt_reports.h"
#include "terminal/vt/vt_charsets.h"
#include "terminal/te_screen.h"
#include "terminal/vt.h"
#include "terminal/vt/vt_sequence.h"

namespace {

// The 7-bit string terminator, ESC and a backslash, that ends the expected device control replies.
// Where 8-bit replies are on, the single byte 0x9C takes its place.
const std::string ST7 = "\033\\";

// Calls the report functions directly, without binding an emulation, so tests choose the terminal
// type by writing tsub. Device control strings go in through dcs(), which prepares the parameters
// the way the parser leaves them. Whatever the terminal answers is taken with reply().
struct ReportFixture : TerminalFixture {
    void SetUp() override
    {
        TerminalFixture::SetUp();
        make24x80();
        // A single-byte session: the only kind where 8-bit replies go out.
        te->mbmode = 0;
        te->c1out = 0;
        // At C1 level 0 the byte 0x9C counts as a character and does not end a string; a test that
        // needs it as a terminator raises the level itself.
        te->vtlevel = 0;
        te->autowrap = 0;
        te->attr = 0;
        hostBytes().clear();
    }
    // A device control string as the parser hands it over: the parameter
    // text and the final of the introducer, then the body and ESC \.
    void dcs(const char *parameters, char final, const std::string &body, bool terminate = true)
    {
        std::strncpy(te->params, parameters, TE_PARAMCHARS);
        // strncpy writes no final zero when the text fills the whole count, so it is set here.
        te->params[TE_PARAMCHARS] = 0;
        // The write position has to stand after the text, as if the characters had been collected
        // one at a time, before the sequence is parsed.
        te->pcur = te->params + std::strlen(te->params);
        vtParseSequence(te);
        // State 1 takes the next byte as the final of the introducer. The body is collected in
        // state 2, and 0 means that no string is open.
        te->dcsstate = 1;
        dcstring(te, final);
        for (unsigned char byte : body)
            dcstring(te, byte);
        // Tests of unusual endings pass false and send the closing bytes themselves.
        if (terminate) {
            dcstring(te, 0x1B);
            dcstring(te, '\\');
        }
    }
    std::string reply()
    {
        std::string bytes = hostBytes();
        hostBytes().clear();
        return bytes;
    }
    void parameters(const char *text) { std::strncpy(te->params, text, TE_PARAMCHARS); }
};

struct IdentityCase {
    const char *name;
    int subtype;
    int c1out;
    // Non-zero asks for the secondary attributes, the answer to ESC [ > c.
    int secondary;
    const char *reply;
};

TEST_F(ReportFixture, ReportsDeviceAttributes)
{
    // The VT100, ANSI and SCOANSI types have a single answer for both requests, and the VT52 has
    // its own. On the VT100 and VT52 the 8-bit choice must make no difference.
    const IdentityCase cases[] = {
        {"VT220 primary", 0x4, 0, 0, "\033[?62;1;2;6;8;9c"},
        {"VT220 primary 8-bit", 0x4, 1, 0, "\x9b?62;1;2;6;8;9c"},
        {"VT220 secondary", 0x4, 0, 1, "\033[>1;10;0c"},
        {"VT220-7 primary", 0x8, 0, 0, "\033[?62;1;2;6;8;9c"},
        {"VT320 primary", 0x1, 0, 0, "\033[?63;1;2;6;8;9;11;14;17c"},
        {"VT420 secondary", 0x200, 0, 1, "\033[>24;14;0c"},
        {"MAC primary", 0xA00, 0, 0, "\033[?63;1;2;6;8;9;11;14;17c"},
        {"linux primary 8-bit", 0x400, 1, 0, "\x9b?63;1;2;6;8;9;11;14;17c"},
        {"VT100 primary", 0x10, 0, 0, "\033[?1;2c"},
        {"VT100 secondary", 0x10, 0, 1, "\033[?1;2c"},
        {"VT100 ignores 8-bit", 0x10, 1, 0, "\033[?1;2c"},
        {"ANSI", 0x40, 0, 0, "\033[?1;2c"},
        {"SCOANSI", 0x80, 0, 0, "\033[?1;2c"},
        {"VT52", 0x20, 1, 0, "\033/Z"},
        {"VT52 secondary", 0x20, 0, 1, "\033/Z"},
    };
    for (const IdentityCase &c : cases) {
        te->tsub = c.subtype;
        te->c1out = c.c1out;
        vt_ident(te, c.secondary);
        EXPECT_EQ(reply(), c.reply) << c.name;
    }
}

// A terminal bound to an emulation the way a session binds it, fed through
// the emulation's output entry: what it answers a host that never asked for
// 8-bit controls, one that did, and one that took the request back.
struct ReplyFormFixture : TerminalFixture {
    // The encoding is written after the emulation has been set, so that the test's choice is the
    // one that holds.
    void as(int emulation, bool utf8)
    {
        ASSERT_EQ(TESetEmulation(te, emulation), 0);
        te->mbmode = utf8 ? 1 : 0;
        vclear(te);  // the cursor at home, as a host's clear leaves it
        hostBytes().clear();
    }
    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            TEemout(te, b);
    }
};

// Runs every request at every stage in both encodings: 7 requests, 5 stages and 2 encodings make
// 70 runs. The 8-bit form is right only if the host's last word was to ask for it and the session
// is single-byte.
TEST_F(ReplyFormFixture, ReportsStaySevenBitUntilTheHostAsksAndAlwaysInUtf8)
{
    const struct {
        const char *name;
        int emulation;
        // An empty request stands for the Up key, whose string is asked for instead of feeding
        // bytes.
        std::string request, sevenBit, eightBit;
    } requests[] = {
        {"VT220 cursor position", EM_VT220, "\033[6n", "\033[1;1R",
         "\x9b"
         "1;1R"},
        {"VT220 device attributes", EM_VT220, "\033[c", "\033[?62;1;2;6;8;9c", "\x9b?62;1;2;6;8;9c"},
        {"VT220 secondary attributes", EM_VT220, "\033[>c", "\033[>1;10;0c", "\x9b>1;10;0c"},
        {"VT220 settings request", EM_VT220, "\033P$qm\033\\", "\033P0$r0m\033\\",
         "\x90"
         "0$r0m\x9c"},
        {"VT320 cursor position", EM_VT320, "\033[6n", "\033[1;1R",
         "\x9b"
         "1;1R"},
        {"VT320 device attributes", EM_VT320, "\033[c", "\033[?63;1;2;6;8;9;11;14;17c", "\x9b?63;1;2;6;8;9;11;14;17c"},
        // The Up key's string follows the same choice.
        {"VT220 up key", EM_VT220, "", "\033[A",
         "\x9b"
         "A"},
    };
    const struct {
        const char *name;
        const char *bytes;
        // What the host has asked for once the stage's bytes are through. In the DECSCL stage the
        // second parameter, 0, selects 8-bit controls.
        bool askedForEightBit;
    } stages[] = {
        {"at start", "", false},
        {"after ESC SP G", "\033 G", true},
        {"after ESC SP G and ESC SP F", "\033 G\033 F", false},
        {"after DECSCL 62;0", "\033[62;0\"p", true},
        {"after ESC SP G and a full reset",
         "\033 G\033"
         "c",
         false},
    };
    constexpr int kUpKey = 276;
    for (const auto &request : requests) {
        for (const auto &stage : stages) {
            for (bool utf8 : {false, true}) {
                SCOPED_TRACE(std::string(request.name) + ", " + stage.name + (utf8 ? ", UTF-8" : ", single-byte"));
                // Set up anew for every run, because the stages change state that would carry over
                // into the next one.
                as(request.emulation, utf8);
                feed(stage.bytes);
                // Drops anything the stage itself caused to be sent, so that only the answer to
                // the request is compared.
                hostBytes().clear();
                std::string sent;
                if (request.request.empty()) {
                    const char *key = TEemkey(te, kUpKey);
                    sent = key ? key : "<none>";
                } else {
                    feed(request.request);
                    sent = hostBytes();
                }
                // A UTF-8 session never sends a lone byte 0x80-0x9F.
                EXPECT_EQ(sent, stage.askedForEightBit && !utf8 ? request.eightBit : request.sevenBit);
            }
        }
    }
}

TEST_F(ReportFixture, ReportsDeviceStatus)
{
    te->tsub = 0x4;
    // The last argument tells the plain request (false) from the DEC private one with '?' (true).
    // The same number can mean different things in the two.
    vtDeviceStatus(te, 5, false);
    EXPECT_EQ(reply(), "\033[0n");
    te->crow = 4;
    te->ccol = 9;
    vtDeviceStatus(te, 6, false);
    // The cursor fields count from 0 and the report from 1, so 4 and 9 go out as 5 and 10.
    EXPECT_EQ(reply(), "\033[5;10R");
    // Origin mode with a top margin does not change the report.
    te->regionon = 1;
    // If the origin were taken off, row index 4 would be reported as 4 - 2 + 1 = 3 instead of 5.
    te->top = 2;
    te->orgrow = 2;
    te->originmode = 1;
    vtDeviceStatus(te, 6, false);
    EXPECT_EQ(reply(), "\033[5;10R");
    vtDeviceStatus(te, 15, true);
    EXPECT_EQ(reply(), "\033[?10n");
    vtDeviceStatus(te, 25, true);
    EXPECT_EQ(reply(), "\033[?20n");
    // The lock on the user-defined keys is what this request reports: 20 for unlocked and 21 for
    // locked.
    te->udklock = 1;
    vtDeviceStatus(te, 25, true);
    EXPECT_EQ(reply(), "\033[?21n");
    vtDeviceStatus(te, 26, true);
    EXPECT_EQ(reply(), "\033[?27;1n");
    // Two unknown requests, one of each kind. The single check below covers both, since nothing
    // may have been sent by either.
    vtDeviceStatus(te, 99, true);
    vtDeviceStatus(te, 7, false);
    EXPECT_EQ(reply(), "");
}

struct ModeCase {
    const char *name;
    bool dec;
    int mode;
    // Puts the terminal in the state the row needs. Null leaves the defaults that the loop sets
    // before each row.
    void (*prepare)(te_s *);
    const char *reply;
};

TEST_F(ReportFixture, ReportsModeRequests)
{
    // The number before "$y" is 1 for set, 2 for reset and 0 for a mode that is known by number
    // but not supported. An unknown number gets no reply at all. SRM works the other way round
    // from its field: with local echo off the mode is reported as set.
    const ModeCase cases[] = {
        {"ANSI 3 fixed", false, 3, nullptr, "\033[3;0$y"},
        {"ANSI 10 fixed", false, 10, nullptr, "\033[10;0$y"},
        {"DEC 4 fixed", true, 4, nullptr, "\033[?4;0$y"},
        {"DEC 68 fixed", true, 68, nullptr, "\033[?68;0$y"},
        {"IRM reset", false, 4, nullptr, "\033[4;2$y"},
        {"IRM set", false, 4, [](te_s *t) { t->insmode = 1; }, "\033[4;1$y"},
        {"KAM set", false, 2, [](te_s *t) { t->kbdlock = 1; }, "\033[2;1$y"},
        {"SRM with local echo off", false, 12, [](te_s *t) { t->localecho = 0; }, "\033[12;1$y"},
        {"DECCKM set", true, 1, [](te_s *t) { t->ckmode = 1; }, "\033[?1;1$y"},
        {"DECANM always set", true, 2, nullptr, "\033[?2;1$y"},
        {"DECSCNM always set", true, 5, nullptr, "\033[?5;1$y"},
        {"DECAWM reset", true, 7, nullptr, "\033[?7;2$y"},
        {"DECAWM set", true, 7, [](te_s *t) { t->autowrap = 1; }, "\033[?7;1$y"},
        {"DECTCEM set", true, 25, [](te_s *t) { t->curvis = 1; }, "\033[?25;1$y"},
        {"DECNKM set", true, 66, [](te_s *t) { t->kpmode = 1; }, "\033[?66;1$y"},
        {"8-bit reply", true, 66, [](te_s *t) { t->c1out = 1; }, "\x9b?66;2$y"},
        {"unknown ANSI", false, 99, nullptr, ""},
        {"unknown DEC", true, 1000, nullptr, ""},
    };
    for (const ModeCase &c : cases) {
        // Cleared before every row, so that a mode set by one row's prepare is not seen by the
        // next.
        te->insmode = te->kbdlock = te->ckmode = te->autowrap = te->curvis = te->kpmode = te->c1out = 0;
        te->localecho = 1;
        if (c.prepare)
            c.prepare(te);
        vtModeRequest(te, c.mode, c.dec);
        EXPECT_EQ(reply(), c.reply) << c.name;
    }
}

struct SettingCase {
    const char *name;
    const char *body;
    void (*prepare)(te_s *);
    // A std::string and not a char pointer, since the expected texts are joined with ST7.
    std::string reply;
};

TEST_F(ReportFixture, ReportsSettingsRequests)
{
    // An accepted request is answered with "0$r", the setting and the request's own final
    // characters; anything else gets a bare "1$r". The attributes follow a leading 0 in rising
    // order.
    const SettingCase cases[] = {
        {"SGR bold reverse", "m", [](te_s *t) { t->attr = CA_BOLD | CA_REVERSE; }, "\033P0$r0;1;7m" + ST7},
        {"SGR all", "m", [](te_s *t) { t->attr = CA_BOLD | CA_UNDERLINE | CA_BLINK | CA_REVERSE; },
         "\033P0$r0;1;4;5;7m" + ST7},
        {"SGR plain", "m", nullptr, "\033P0$r0m" + ST7},
        {"DECSCL before any", "\"p", nullptr, "\033P0$r63;1\"p" + ST7},
        {"DECSCL kept", "\"p",
         [](te_s *t) {
             // Six bytes: the five characters of the kept text and its final zero.
             std::memcpy(t->scltext, "62;1\"", 6);
             // Marks the text in scltext as kept. While this is 0 the reply is the default level,
             // 63;1.
             t->rqspending = 1;
         },
         "\033P0$r62;1\"p" + ST7},
        {"DECSCA protected", "\"q", [](te_s *t) { t->attr = CA_SELERASE; }, "\033P0$r1\"q" + ST7},
        {"DECSCA plain", "\"q", nullptr, "\033P0$r0\"q" + ST7},
        {"DECSTBM", "r",
         [](te_s *t) {
             t->top = 4;
             t->bottom = 9;
         },
         "\033P0$r5;10r" + ST7},
        {"DECSTBM outside", "r",
         [](te_s *t) {
             // Margins outside the screen are cut in the report, to 1 and 24. The loop does not
             // restore them, which is harmless because the rows after this one ask for other
             // settings.
             t->top = -3;
             t->bottom = 400;
         },
         "\033P0$r1;24r" + ST7},
        {"DECSSDT unset type", "$~", nullptr, "\033P0$r0$~" + ST7},
        {"DECSSDT type 1", "$~", [](te_s *t) { t->rqsbuf[kRqsStatusType] = '1'; }, "\033P0$r1$~" + ST7},
        {"DECSASD main display", "$}", nullptr, "\033P0$r0$}" + ST7},
        {"8-bit", "m", [](te_s *t) { t->c1out = 1; },
         "\x90"
         "0$r0m\x9c"},
        // Requests for anything else, host text included, are never echoed.
        {"unknown", "xyz", nullptr, "\033P1$r" + ST7},
        {"host text", "m\033]0;owned\007", nullptr, "\033P1$r" + ST7},
    };
    for (const SettingCase &c : cases) {
        te->attr = 0;
        te->c1out = 0;
        te->rqspending = 0;
        te->rqsbuf[kRqsStatusType] = 0;
        if (c.prepare)
            c.prepare(te);
        dcs("$", 'q', c.body);
        EXPECT_EQ(reply(), c.reply) << c.name;
        EXPECT_EQ(te->dcsstate, 0) << c.name;
    }
}

TEST_F(ReportFixture, ReportsTerminalState)
{
    te->tsub = 0x1;
    vt3termstaterep(te);
    // Each field is a value added to 0x20, so four zeros go out as four spaces. Their sum is 0x80,
    // and the two bytes at the end are its complement, 0xFF80. The semicolons are not counted.
    EXPECT_EQ(reply(), "\033P1$s ; ; ; \xff\x80" + ST7);
    te->attr = CA_BOLD | CA_REVERSE;
    te->autowrap = 1;
    // Goes out as the last field, 0x20 + 4 = 0x24, which is '$'.
    te->csstate[VT_CS_SINGLESHIFT] = 4;
    vt3termstaterep(te);
    // 0x21 + 0x26 + 0x20 + 0x24 = 0x8B; its complement 0xFF75.
    EXPECT_EQ(reply(), "\033P1$s!;&; ;$\xff\x75" + ST7);
}

TEST_F(ReportFixture, ReportsTerminalStateRestore)
{
    dcs("1$", 'p', "%;$;#;&");
    // Underline is in the mask but not in the expected value, so this also checks that it is off.
    EXPECT_EQ(te->attr & (CA_BLINK | CA_UNDERLINE | CA_BOLD | CA_REVERSE | CA_SELERASE),
              CA_BLINK | CA_BOLD | CA_REVERSE | CA_SELERASE);
    EXPECT_EQ(te->autowrap, 1);
    EXPECT_EQ(te->insmode, 1);
    EXPECT_EQ(te->orgrow, 0);  // origin bit without margins
    EXPECT_EQ(te->csstate[VT_CS_SINGLESHIFT], 0);
    EXPECT_EQ(reply(), "");
}

TEST_F(ReportFixture, ReportsTabStops)
{
    std::memset(te->tabs, 0, sizeof te->tabs);
    // The second argument chooses the report: 1 for the cursor information, 2 for the tab stops.
    // With no stops set the body is empty.
    vt3savecurtabinfo(te, 2);
    EXPECT_EQ(reply(), "\033P2$u" + ST7);
    dcs("2$", 't', "9;17;25");
    int stops = 0;
    // Counting all the stops shows that the restore set these three and no others. The text counts
    // columns from 1, so 9 is tabs[8].
    for (uint8_t tab : te->tabs)
        stops += tab != 0;
    EXPECT_EQ(stops, 3);
    EXPECT_TRUE(te->tabs[8] && te->tabs[16] && te->tabs[24]);
    vt3savecurtabinfo(te, 2);
    EXPECT_EQ(reply(), "\033P2$u9;17;25" + ST7);
    // Stops beyond the columns and after a 0 are not set.
    dcs("2$", 't', "5;500;0;7");
    // Column 5 comes before the 0 and is set. Column 7 comes after it, and tabs[6] must stay
    // clear.
    EXPECT_TRUE(te->tabs[4]);
    EXPECT_FALSE(te->tabs[6]);
}

TEST_F(ReportFixture, ReportsEveryStopAt132Columns)
{
    // The report reads only the stops, so the column count alone is raised.
    int saved = te->bufcols;
    te->bufcols = TE_MAXCOLS;
    int columns = te->bufcols;
    std::memset(te->tabs, 1, sizeof te->tabs);
    vt3savecurtabinfo(te, 2);
    // Put back before anything is checked, as the screen itself was never widened.
    te->bufcols = saved;
    std::string expected = "\033P2$u";
    // Builds the longest list there can be, every column from 1 with a semicolon between, so a
    // reply that was cut short would show.
    for (int c = 1; c <= columns; ++c)
        expected += (c > 1 ? ";" : "") + std::to_string(c);
    EXPECT_EQ(reply(), expected + ST7);
}

TEST_F(ReportFixture, ReportsCursorInformation)
{
    te->crow = 4;
    te->ccol = 9;
    te->attr = CA_BOLD;
    te->autowrap = 1;
    te->csstate[VT_CS_GL] = 0;
    te->csstate[VT_CS_GR] = 2;
    te->csstate[VT_CS_G0] = 0;
    te->csstate[VT_CS_G0 + 1] = 15;
    te->csstate[VT_CS_G0 + 2] = 14;
    te->csstate[VT_CS_G0 + 3] = 6;
    vt3savecurtabinfo(te, 1);
    // Row, column and page come first, counted from 1. The flag fields add their bits to 0x40:
    // bold gives 'A' and autowrap gives 'H', 0x40 + 8. After the numbers for GL and GR, the last
    // field joins the designators of G0 to G3: set 0 is B, 15 is 0, 14 is %5 and 6 is K.
    EXPECT_EQ(reply(), "\033P1$u5;10;1;A;@;H;0;2;@;B0%5K" + ST7);
    // Restoring it puts the cursor and sets back.
    te->crow = 0;
    te->ccol = 0;
    // Cleared so that the 15 found after the restore must have come from the string.
    te->csstate[VT_CS_G0 + 1] = 0;
    te->charset = 0;
    dcs("1$", 't', "3;7;1;A;@;@;1;3;@;B0%5");
    EXPECT_EQ(te->crow, 2);
    EXPECT_EQ(te->ccol, 6);
    EXPECT_EQ(te->csstate[VT_CS_GL], 1);
    EXPECT_EQ(te->csstate[VT_CS_GR], 3);
    EXPECT_EQ(te->csstate[VT_CS_G0 + 1], 15);
    EXPECT_EQ(te->csstate[VT_CS_G0 + 2], 14);
    // The flag field of the restored string is '@', which has no bits set, so autowrap goes off.
    EXPECT_EQ(te->autowrap, 0);
    // Out-of-range positions are clamped to the screen.
    dcs("1$", 't', "999;0");
    // Row 999 is cut to the last row, and column 0 is taken as the first one.
    EXPECT_EQ(te->crow, 23);
    EXPECT_EQ(te->ccol, 0);
}

TEST_F(ReportFixture, ReportsStringsWithOtherFinalsAreSwallowed)
{
    dcs("", 'z', "anything at all");
    EXPECT_EQ(reply(), "");
    EXPECT_EQ(te->dcsstate, 0);
    // ESC / ends a string without acting on it.
    dcs("$", 'q', "m", false);
    // The request before this is complete apart from its ending, so only the '/' can be what keeps
    // it from being answered.
    dcstring(te, 0x1B);
    dcstring(te, '/');
    EXPECT_EQ(reply(), "");
    EXPECT_EQ(te->dcsstate, 0);
    // ESC then another byte goes back to the body and drops the byte.
    dcs("$", 'q', "", false);
    dcstring(te, 0x1B);
    dcstring(te, 'x');
    EXPECT_EQ(te->dcsstate, 2);
    dcstring(te, 'm');
    dcstring(te, 0x1B);
    dcstring(te, '\\');
    // Only the 'm' got into the body, so the request is answered as if the ESC x had not been
    // there.
    EXPECT_EQ(reply(), "\033P0$r0m" + ST7);
}

TEST_F(ReportFixture, ReportsEightBitTerminatorNeedsC1Level)
{
    dcs("$", 'q', "m", false);
    dcstring(te, 0x9C);
    EXPECT_EQ(te->dcsstate, 2);  // a character at C1 level 0
    // From here on 0x9C is a control. The string left open above does no harm, because dcs() sets
    // the state back and begins a new one.
    te->vtlevel = 2;
    dcs("$", 'q', "m", false);
    dcstring(te, 0x9C);
    EXPECT_EQ(te->dcsstate, 0);
    EXPECT_EQ(reply(), "\033P0$r0m" + ST7);
}

TEST_F(ReportFixture, ReportsLongBodiesStayInTheBuffer)
{
    // Far longer than any request known here: it must be refused as unknown and not answered from
    // its first letter.
    dcs("$", 'q', std::string(500, 'm'));
    EXPECT_EQ(reply(), "\033P1$r" + ST7);
    dcs("2$", 't', std::string(300, '9'));
    EXPECT_EQ(te->dcsstate, 0);
}

// Defines a key through setprgkey and looks for the text in its slot. The slot is freed again, so
// the test that follows starts without the trial definition.
bool programKeysWork(te_s *te)
{
    setprgkey(te, 40, "x");
    bool works = te->prgkeys[40] && std::strcmp(te->prgkeys[40], "x") == 0;
    lfreestr(&te->prgkeys[40]);
    return works;
}

TEST_F(ReportFixture, ReportsUserDefinedKeys)
{
    ASSERT_TRUE(programKeysWork(te));
    te->tsub = 0x4;
    // A definition is a key selector and the text in hex digits: 17 is F6, slot 5, and 41 is 'A'.
    // The second parameter, 1, leaves the keys unlocked, as the status report below confirms.
    dcs("1;1", '|', "17/41");
    ASSERT_NE(te->prgkeys[5], nullptr);
    EXPECT_STREQ(te->prgkeys[5], "A");
    EXPECT_STREQ(ansiemkey(te, 261), "A");
    vtDeviceStatus(te, 25, true);
    EXPECT_EQ(reply(), "\033[?20n");
    // Several keys, an unpaired digit, a selector outside the table.
    dcs("1;1", '|', "18/6869;99/41;34/4");
    // 68 and 69 are the hex codes of 'h' and 'i'. Selector 34 is F20, slot 19, and its single
    // digit 4 becomes the byte 0x04. Selector 99 belongs to no key and is skipped without stopping
    // the rest.
    EXPECT_STREQ(te->prgkeys[6], "hi");
    EXPECT_STREQ(te->prgkeys[19], "\x04");
    // A first parameter of 0 clears all definitions, even with an empty body, and a second of 0
    // locks the keys.
    dcs("0;0", '|', "");
    // A cleared slot may hold null or an empty string; both mean no definition.
    for (int key = 0; key < TE_PRGKEYS; ++key)
        EXPECT_TRUE(!te->prgkeys[key] || !*te->prgkeys[key]) << key;
    EXPECT_EQ(te->udklock, 1);
}

TEST_F(ReportFixture, ReportsUserDefinedKeyLockWithoutKeys)
{
    dcs("1;0", '|', "");
    EXPECT_EQ(te->udklock, 1);
    // Unlocked by hand, so that the next string shows that a second parameter of 1 leaves it that
    // way.
    te->udklock = 0;
    dcs("1;1", '|', "");
    EXPECT_EQ(te->udklock, 0);
}

// The reader skips a leading '?', counts an empty place between semicolons as 0 and stops at a
// character that is neither digit nor semicolon. Numbers too large are held at 65535. A zero does
// not end the list here; in "?7;0;25" all three are read.
TEST(VtxParameters, ReadsSaturatesAndStops)
{
    struct Case {
        const char *text;
        int count;
        int first, second, third;
    } cases[] = {
        {"", 0, 0, 0, 0},
        {"?25", 1, 25, 0, 0},
        {"?7;0;25", 3, 7, 0, 25},
        {"1;;3", 3, 1, 0, 3},
        {"99999999999", 1, 65535, 0, 0},
        {"2$", 1, 2, 0, 0},
        {";", 2, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Left without values on purpose: the entries beyond the count are expected to be 0, so
        // the reader has to fill them in itself.
        int p[3];
        EXPECT_EQ(vtReadParameters(c.text, p, 3), c.count) << c.text;
        EXPECT_EQ(p[0], c.first) << c.text;
        EXPECT_EQ(p[1], c.second) << c.text;
        EXPECT_EQ(p[2], c.third) << c.text;
    }
    int many[2];
    // With room for two, the rest of the list is dropped and the count is what was stored, not
    // what the text holds.
    EXPECT_EQ(vtReadParameters("1;2;3;4;5", many, 2), 2);
}

}  // namespace
