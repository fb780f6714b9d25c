// Device control strings of the ANSI/VT family (ESC P ... ESC \ or ST): the
// introducer's final chooses the string, whose body is collected up to its
// bound and carried out at ST: DECUDK key definitions here, DECRQSS,
// DECRSPS and DECRSTS by vt_reports.cpp.
#include <string>

#include "support/byte_strings.h"
#include "terminal/te_geometry.h"
#include "terminal/te_screen.h"
#include "terminal/vt.h"
#include "terminal/vt/vt_reports.h"
#include "terminal/vt/vt_sequence.h"

// DEC VT220 programmer reference, DECUDK: the key selectors of F6 to F20.
const UdkSelector kUdkSelectors[15] = {
    {17, 5},  {18, 6},  {19, 7},  {20, 8},  {21, 9},  {23, 10}, {24, 11}, {25, 12},
    {26, 13}, {28, 14}, {29, 15}, {31, 16}, {32, 17}, {33, 18}, {34, 19},
};

namespace {

constexpr int kBodyChars = TE_PARAMCHARS;  // the host's string body is cut here

int collected(te_s *te)
{
    if (!te->pcur || te->pcur < te->params || te->pcur > te->params + kBodyChars)
        te->pcur = te->params;
    return static_cast<int>(te->pcur - te->params);
}

void collect(te_s *te, int byte)
{
    int at = collected(te);
    // The last position is overwritten once the body is full.
    if (at >= kBodyChars)
        at = kBodyChars - 1;
    te->params[at] = static_cast<char>(byte);
    te->pcur = te->params + at + 1;
}

void emptyBody(te_s *te)
{
    te->pcur = te->params;
    te->params[0] = 0;
}

void completeKeyDefinition(te_s *te)
{
    int length = collected(te);
    int key = te->vtwork[kVtUdkKeyWord];
    if (key > 0 && key < TE_PRGKEYS) {
        std::string text;
        for (int i = 0; i < length; i += 2) {
            int value = digitTOint(static_cast<unsigned char>(te->params[i]));
            if (i + 1 < length)
                value = value * 16 + digitTOint(static_cast<unsigned char>(te->params[i + 1]));
            if (value == 0)
                break;  // a NUL would end the key's text anyway
            text += static_cast<char>(value);
        }
        setprgkey(te, key, text.c_str());
    }
    emptyBody(te);
}

void selectKey(te_s *te)
{
    te->params[collected(te)] = 0;
    int selector = 0;
    vtReadParameters(te->params, &selector, 1);
    te->vtwork[kVtUdkKeyWord] = -1;
    for (const UdkSelector &row : kUdkSelectors)
        if (row.selector == selector)
            te->vtwork[kVtUdkKeyWord] = row.programKey;
    emptyBody(te);
}

void endString(te_s *te)
{
    int length = collected(te);
    if (length > 0) {
        switch (te->dcsparam) {
        case '|': completeKeyDefinition(te); break;
        case 'p':
        case 'q':
        case 't':
            te->params[length] = 0;
            if (te->dcsparam == 'p')
                vt3resttermstate(te);
            else if (te->dcsparam == 'q')
                vt3reqsetting(te);
            else
                vt3rstrcurtabinfo(te);
            break;
        default: break;
        }
    }
    emptyBody(te);
    te->dcsstate = 0;
    te->dcsparam = 0;
}

}  // namespace

void dcstring(te_s *te, int byte)
{
    byte &= 0xFF;
    if (byte == 0x1B) {
        te->dcsstate = 3;
        return;
    }
    if (byte == 0x9C && te->vtlevel == 2) {
        endString(te);
        return;
    }
    switch (te->dcsstate) {
    case 1: {
        te->dcsparam = 0;
        te->vtwork[kVtUdkKeyWord] = -1;
        switch (byte) {
        case 'p':
            if (te->params[0] == '1')
                te->dcsparam = 'p';
            break;
        case 'q': te->dcsparam = 'q'; break;
        case 't':
            te->dcsfirst = static_cast<unsigned char>(te->params[0]);
            te->dcsparam = 't';
            break;
        case '|': {
            int p[2] = {0, 0};
            vtParameterList(te, p, 2);
            if (p[0] == 0)
                for (int key = 0; key < TE_PRGKEYS; ++key)
                    setprgkey(te, key, "");
            if (p[1] == 0)
                te->udklock = 1;
            te->dcsparam = '|';
            break;
        }
        default: break;
        }
        emptyBody(te);
        te->dcsstate = 2;
        break;
    }
    case 2:
        switch (te->dcsparam) {
        case 'p':
        case 'q':
        case 't': collect(te, byte); break;
        case '|':
            if (byte == '/')
                selectKey(te);
            else if (byte == ';')
                completeKeyDefinition(te);
            else
                collect(te, byte);
            break;
        default: break;  // an unknown string is swallowed to its end
        }
        break;
    case 3:
        if (byte == '\\') {
            endString(te);
        } else if (byte == '/') {
            emptyBody(te);
            te->dcsstate = 0;
            te->dcsparam = 0;
        } else {
            te->dcsstate = 2;
        }
        break;
    default: break;
    }
}
