// The parameters of a control sequence read once after its final byte: the
// numbers every dispatch reads must be what the text says, for the plain
// forms and the odd ones (markers, intermediates, sub-parameters, blanks,
// more fields than the record keeps).
#include <string>

#include "terminal/tests/vt_test_support.h"
#include "terminal/vt.h"
#include "terminal/vt/vt_reports.h"
#include "terminal/vt/vt_sequence.h"

namespace {

using VtSequence = VtFixture;

// Collects the text as the parser does, then reads it as the dispatch does.
void collect(te_s *te, const std::string &text)
{
    vtClearParams(te);
    for (unsigned char b : text)
        vtAppendParam(te, b);
    vtTerminateParams(te);
    vtParseSequence(te);
}

TEST_F(VtSequence, ParameterListReadsAsTheDecTextReader)
{
    // The list the private-mode and rectangle handlers use must equal what
    // the DEC-style reader gives for the same text, whatever the text.
    const char *texts[] = {
        "",
        "?",
        "?25",
        "?1;1049",
        "?;5",
        "5;",
        "1;2$",
        "?25$",
        "1:2;3",
        " 5",
        "+5",
        "-5",
        "?>5",
        "$",
        "1; 5;7",
        "1;5x;7",
        "99999999;2",
        ";;",
        "?1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18",
    };
    for (const char *text : texts) {
        collect(te, text);
        int parsed[16], read[16];
        int parsedCount = vtParameterList(te, parsed, 16);
        int readCount = vtReadParameters(text, read, 16);
        EXPECT_EQ(parsedCount, readCount) << '"' << text << '"';
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(parsed[i], read[i]) << '"' << text << "\" number " << i;
    }
}

TEST_F(VtSequence, FieldsMarkerAndLastByte)
{
    struct Case {
        const char *text;
        int count;
        int marker;
        int last;
        int intermediate;
        int p1;   // vtgetp1
        int q1;   // vtqgetp1
        int p2;   // vtgetpn(te, 2)
        int pc2;  // vtgetpc(te, 2)
    };
    const Case cases[] = {
        {"", 1, 0, 0, 0, 0, 0, 0, 0},
        {"5;10H", 2, 0, 'H', 0, 5, 0, 10, '1'},
        {"?25", 1, '?', '5', 0, 0, 25, 0, 0},
        {">", 1, '>', '>', 0, 0, 0, 0, 0},
        {"1 ;2$", 2, 0, '$', '$', 1, 0, 2, '2'},
        {"=3;7", 2, '=', '7', 0, 0, 3, 7, '7'},
        {"  4;;", 3, 0, ';', 0, 4, 4, 0, ';'},
        {"-4;+6", 2, 0, '6', 0, 0, 4, 6, '+'},
    };
    for (const Case &c : cases) {
        collect(te, c.text);
        EXPECT_EQ(vtnparams(te), c.count) << c.text;
        EXPECT_EQ(te->vtseq.marker, c.marker) << c.text;
        EXPECT_EQ(vtlastbyte(te), c.last) << c.text;
        EXPECT_EQ(te->vtseq.intermediate, c.intermediate) << c.text;
        EXPECT_EQ(vtgetp1(te), c.p1) << c.text;
        EXPECT_EQ(vtqgetp1(te), c.q1) << c.text;
        EXPECT_EQ(vtgetpn(te, 2), c.p2) << c.text;
        EXPECT_EQ(vtgetpc(te, 2), c.pc2) << c.text;
    }
}

TEST_F(VtSequence, FieldsPastTheRecordAreDroppedButTheTextEnds)
{
    use(EM_VT220);
    std::string text;
    for (int i = 1; i <= 36; ++i)
        text += std::to_string(i % 10) + ";";
    text += "$";
    collect(te, text);
    EXPECT_EQ(vtnparams(te), TE_SEQPARAMS);
    EXPECT_EQ(vtgetpn(te, TE_SEQPARAMS), TE_SEQPARAMS % 10);
    EXPECT_EQ(vtgetpn(te, TE_SEQPARAMS + 1), 0);
    EXPECT_EQ(parse(te, TE_SEQPARAMS + 1), nullptr);
    // The byte before the final is still the last one collected.
    EXPECT_EQ(vtlastbyte(te), '$');
    EXPECT_EQ(te->vtseq.intermediate, '$');
}

// Renditions read their own text (the numbers hold no sub-parameters): the
// colour forms by ';' and by ':' skip the same parameters, and a list longer
// than the record still reaches its last rendition.
TEST_F(VtSequence, RenditionsReadTheirWholeText)
{
    struct Case {
        const char *name;
        std::string parameters;
        chattr set;  // of bold, underline, blink, reverse
    };
    std::string longList;
    for (int i = 0; i < 35; ++i)
        longList += "0;";
    const Case cases[] = {
        {"plain", "1;4", CA_BOLD | CA_UNDERLINE},
        {"empty_is_reset", "1;;5", CA_BLINK},
        {"trailing_empty_resets", "1;", 0},
        {"indexed_colour_skipped", "38;5;1;4", CA_UNDERLINE},
        {"indexed_colour_by_colons", "38:5:1;4", CA_UNDERLINE},
        {"direct_colour_skipped", "48;2;1;4;5;7", CA_REVERSE},
        {"direct_colour_by_colons", "48:2:1:4:5;7", CA_REVERSE},
        {"short_colour_at_end", "1;38;5", CA_BOLD},
        {"other_kind_is_a_rendition", "38;4", CA_UNDERLINE},
        {"marker_form_is_no_rendition", "?4", 0},
        {"longer_than_the_record", longList + "4", CA_UNDERLINE},
    };
    const chattr shown = CA_BOLD | CA_UNDERLINE | CA_BLINK | CA_REVERSE;
    for (const Case &c : cases) {
        use(EM_VT220);
        feed("\x1b[" + c.parameters + "m");
        EXPECT_EQ(te->attr & shown, c.set) << c.name;
    }
}

}  // namespace
