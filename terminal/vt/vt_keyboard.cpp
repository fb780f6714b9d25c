// The keyboard of the ANSI/VT family (`ansiemkey`): terminal key codes to the
// bytes each emulated terminal sends, by family and keyboard mode.
#include "terminal/vt/vt_keyboard.h"
#include "terminal/te_screen.h"
#include "terminal/vt.h"

#include <cstring>

// Key strings of each family, from the terminals' own references (DEC VT52,
// VT100, VT220/VT320/VT420 programmer references; the Linux console keymap;
// ANSI X3.64 terminals; SCO and AT386 console keyboards) as hosts' terminfo
// entries expect them. Columns: VT52, VT100, VT220 group, VT420, MAC, linux,
// ANSI, SCOANSI, AT386. Each entry: text, application-mode text, 8-bit form
// allowed, program key that replaces it when defined.
// clang-format off
const VtKeyRow kVtKeys[] = {
    {256, "F1", {{"\033P", nullptr, 0, -1}, {"\033OP", nullptr, 0, -1}, {"\033OP", nullptr, 1, -1}, {"\033OP", nullptr, 1, -1}, {"\033OP", nullptr, 1, -1}, {"\033[[A", nullptr, 1, -1}, {"\033[M", nullptr, 0, 0}, {"\033[M", nullptr, 0, 0}, {"\033OP", nullptr, 0, 0}}},
    {257, "F2", {{"\033Q", nullptr, 0, -1}, {"\033OQ", nullptr, 0, -1}, {"\033OQ", nullptr, 1, -1}, {"\033OQ", nullptr, 1, -1}, {"\033OQ", nullptr, 1, -1}, {"\033[[B", nullptr, 1, -1}, {"\033[N", nullptr, 0, 1}, {"\033[N", nullptr, 0, 1}, {"\033OQ", nullptr, 0, 1}}},
    {258, "F3", {{"\033R", nullptr, 0, -1}, {"\033OR", nullptr, 0, -1}, {"\033OR", nullptr, 1, -1}, {"\033OR", nullptr, 1, -1}, {"\033OR", nullptr, 1, -1}, {"\033[[C", nullptr, 1, -1}, {"\033[O", nullptr, 0, 2}, {"\033[O", nullptr, 0, 2}, {"\033OR", nullptr, 0, 2}}},
    {259, "F4", {{"\033S", nullptr, 0, -1}, {"\033OS", nullptr, 0, -1}, {"\033OS", nullptr, 1, -1}, {"\033OS", nullptr, 1, -1}, {"\033OS", nullptr, 1, -1}, {"\033[[D", nullptr, 1, -1}, {"\033[P", nullptr, 0, 3}, {"\033[P", nullptr, 0, 3}, {"\033OS", nullptr, 0, 3}}},
    {260, "F5", {{}, {}, {}, {"\033[17~", nullptr, 1, 4}, {"\033[15~", nullptr, 1, 4}, {"\033[[E", nullptr, 1, -1}, {"\033[Q", nullptr, 0, 4}, {"\033[Q", nullptr, 0, 4}, {"\033OT", nullptr, 0, 4}}},
    {261, "F6", {{}, {}, {"\033[17~", nullptr, 1, 5}, {"\033[18~", nullptr, 1, 5}, {"\033[17~", nullptr, 1, 5}, {"\033[17~", nullptr, 1, -1}, {"\033[R", nullptr, 0, 5}, {"\033[R", nullptr, 0, 5}, {"\033OU", nullptr, 0, 5}}},
    {262, "F7", {{}, {}, {"\033[18~", nullptr, 1, 6}, {"\033[19~", nullptr, 1, 6}, {"\033[18~", nullptr, 1, 6}, {"\033[18~", nullptr, 1, -1}, {"\033[S", nullptr, 0, 6}, {"\033[S", nullptr, 0, 6}, {"\033OV", nullptr, 0, 6}}},
    {263, "F8", {{}, {}, {"\033[19~", nullptr, 1, 7}, {"\033[20~", nullptr, 1, 7}, {"\033[19~", nullptr, 1, 7}, {"\033[19~", nullptr, 1, -1}, {"\033[T", nullptr, 0, 7}, {"\033[T", nullptr, 0, 7}, {"\033OW", nullptr, 0, 7}}},
    {264, "F9", {{}, {}, {"\033[20~", nullptr, 1, 8}, {"\033[21~", nullptr, 1, 8}, {"\033[20~", nullptr, 1, 8}, {"\033[20~", nullptr, 1, -1}, {"\033[U", nullptr, 0, 8}, {"\033[U", nullptr, 0, 8}, {"\033OX", nullptr, 0, 8}}},
    {265, "F10", {{}, {}, {"\033[21~", nullptr, 1, 9}, {"\033[29~", nullptr, 1, 9}, {"\033[21~", nullptr, 1, 9}, {"\033[21~", nullptr, 1, -1}, {"\033[V", nullptr, 0, 9}, {"\033[V", nullptr, 0, 9}, {"\033OY", nullptr, 0, 9}}},
    {266, "F11", {{}, {}, {"\033[23~", nullptr, 1, 10}, {}, {"\033[23~", nullptr, 1, 10}, {}, {}, {"\033[W", nullptr, 0, 10}, {"\033OZ", nullptr, 0, 10}}},
    {267, "F12", {{}, {}, {"\033[24~", nullptr, 1, 11}, {}, {"\033[24~", nullptr, 1, 11}, {}, {}, {"\033[X", nullptr, 0, 11}, {"\033OA", nullptr, 0, 11}}},
    {268, "F13", {{}, {}, {"\033[25~", nullptr, 1, 12}, {}, {}, {}, {}, {}, {}}},
    {269, "F14", {{}, {}, {"\033[26~", nullptr, 1, 13}, {}, {}, {}, {}, {}, {}}},
    {270, "F15", {{}, {}, {"\033[28~", nullptr, 1, 14}, {}, {}, {}, {}, {}, {}}},
    {271, "F16", {{}, {}, {"\033[29~", nullptr, 1, 15}, {}, {}, {}, {}, {}, {}}},
    {272, "F17", {{}, {}, {"\033[31~", nullptr, 1, 16}, {}, {}, {}, {}, {}, {}}},
    {273, "F18", {{}, {}, {"\033[32~", nullptr, 1, 17}, {}, {}, {}, {}, {}, {}}},
    {274, "F19", {{}, {}, {"\033[33~", nullptr, 1, 18}, {}, {}, {}, {}, {}, {}}},
    {275, "pse", {{}, {}, {"\033[34~", nullptr, 1, 19}, {}, {}, {}, {}, {}, {}}},
    {276, "up", {{"\033A", nullptr, 0, -1}, {"\033[A", "\033OA", 0, -1}, {"\033[A", "\033OA", 1, -1}, {"\033[A", "\033OA", 1, -1}, {"\033[A", "\033OA", 1, -1}, {"\033[A", "\033OA", 1, -1}, {"\033[A", "\033OA", 0, -1}, {"\033[A", nullptr, 0, -1}, {"\033[A", nullptr, 0, -1}}},
    {277, "down", {{"\033B", nullptr, 0, -1}, {"\033[B", "\033OB", 0, -1}, {"\033[B", "\033OB", 1, -1}, {"\033[B", "\033OB", 1, -1}, {"\033[B", "\033OB", 1, -1}, {"\033[B", "\033OB", 1, -1}, {"\033[B", "\033OB", 0, -1}, {"\033[B", nullptr, 0, -1}, {"\033[B", nullptr, 0, -1}}},
    {278, "right", {{"\033C", nullptr, 0, -1}, {"\033[C", "\033OC", 0, -1}, {"\033[C", "\033OC", 1, -1}, {"\033[C", "\033OC", 1, -1}, {"\033[C", "\033OC", 1, -1}, {"\033[C", "\033OC", 1, -1}, {"\033[C", "\033OC", 0, -1}, {"\033[C", nullptr, 0, -1}, {"\033[C", nullptr, 0, -1}}},
    {279, "left", {{"\033D", nullptr, 0, -1}, {"\033[D", "\033OD", 0, -1}, {"\033[D", "\033OD", 1, -1}, {"\033[D", "\033OD", 1, -1}, {"\033[D", "\033OD", 1, -1}, {"\033[D", "\033OD", 1, -1}, {"\033[D", "\033OD", 0, -1}, {"\033[D", nullptr, 0, -1}, {"\033[D", nullptr, 0, -1}}},
    {280, "home", {{}, {}, {"\033[1~", nullptr, 1, -1}, {"\033[1~", nullptr, 1, -1}, {"\033[H", nullptr, 0, -1}, {"\033[1~", nullptr, 1, -1}, {"\033[H", nullptr, 0, -1}, {"\033[H", nullptr, 0, -1}, {"\033[H", nullptr, 0, -1}}},
    {281, "kp0", {{"0", "\033?p", 0, -1}, {"0", "\033Op", 0, -1}, {"0", "\033Op", 0, -1}, {"0", "\033Op", 0, -1}, {"0", "\033Op", 0, -1}, {"0", "\033Op", 0, -1}, {"0", "\033Op", 0, -1}, {"0", nullptr, 0, -1}, {"0", nullptr, 0, -1}}},
    {282, "kp1", {{"1", "\033?q", 0, -1}, {"1", "\033Oq", 0, -1}, {"1", "\033Oq", 0, -1}, {"1", "\033Oq", 0, -1}, {"1", "\033Oq", 0, -1}, {"1", "\033Oq", 0, -1}, {"1", "\033Oq", 0, -1}, {"1", nullptr, 0, -1}, {"1", nullptr, 0, -1}}},
    {283, "kp2", {{"2", "\033?r", 0, -1}, {"2", "\033Or", 0, -1}, {"2", "\033Or", 0, -1}, {"2", "\033Or", 0, -1}, {"2", "\033Or", 0, -1}, {"2", "\033Or", 0, -1}, {"2", "\033Or", 0, -1}, {"2", nullptr, 0, -1}, {"2", nullptr, 0, -1}}},
    {284, "kp3", {{"3", "\033?s", 0, -1}, {"3", "\033Os", 0, -1}, {"3", "\033Os", 0, -1}, {"3", "\033Os", 0, -1}, {"3", "\033Os", 0, -1}, {"3", "\033Os", 0, -1}, {"3", "\033Os", 0, -1}, {"3", nullptr, 0, -1}, {"3", nullptr, 0, -1}}},
    {285, "kp4", {{"4", "\033?t", 0, -1}, {"4", "\033Ot", 0, -1}, {"4", "\033Ot", 0, -1}, {"4", "\033Ot", 0, -1}, {"4", "\033Ot", 0, -1}, {"4", "\033Ot", 0, -1}, {"4", "\033Ot", 0, -1}, {"4", nullptr, 0, -1}, {"4", nullptr, 0, -1}}},
    {286, "kp5", {{"5", "\033?u", 0, -1}, {"5", "\033Ou", 0, -1}, {"5", "\033Ou", 0, -1}, {"5", "\033Ou", 0, -1}, {"5", "\033Ou", 0, -1}, {"5", "\033Ou", 0, -1}, {"5", "\033Ou", 0, -1}, {"5", nullptr, 0, -1}, {"5", nullptr, 0, -1}}},
    {287, "kp6", {{"6", "\033?v", 0, -1}, {"6", "\033Ov", 0, -1}, {"6", "\033Ov", 0, -1}, {"6", "\033Ov", 0, -1}, {"6", "\033Ov", 0, -1}, {"6", "\033Ov", 0, -1}, {"6", "\033Ov", 0, -1}, {"6", nullptr, 0, -1}, {"6", nullptr, 0, -1}}},
    {288, "kp7", {{"7", "\033?w", 0, -1}, {"7", "\033Ow", 0, -1}, {"7", "\033Ow", 0, -1}, {"7", "\033Ow", 0, -1}, {"7", "\033Ow", 0, -1}, {"7", "\033Ow", 0, -1}, {"7", "\033Ow", 0, -1}, {"7", nullptr, 0, -1}, {"7", nullptr, 0, -1}}},
    {289, "kp8", {{"8", "\033?x", 0, -1}, {"8", "\033Ox", 0, -1}, {"8", "\033Ox", 0, -1}, {"8", "\033Ox", 0, -1}, {"8", "\033Ox", 0, -1}, {"8", "\033Ox", 0, -1}, {"8", "\033Ox", 0, -1}, {"8", nullptr, 0, -1}, {"8", nullptr, 0, -1}}},
    {290, "kp9", {{"9", "\033?y", 0, -1}, {"9", "\033Oy", 0, -1}, {"9", "\033Oy", 0, -1}, {"9", "\033Oy", 0, -1}, {"9", "\033Oy", 0, -1}, {"9", "\033Oy", 0, -1}, {"9", "\033Oy", 0, -1}, {"9", nullptr, 0, -1}, {"9", nullptr, 0, -1}}},
    {291, "kp-", {{"-", "\033?m", 0, -1}, {"-", "\033Om", 0, -1}, {"-", "\033Om", 0, -1}, {"-", "\033Om", 0, -1}, {"-", "\033Om", 0, -1}, {"-", "\033Om", 0, -1}, {"-", "\033Om", 0, -1}, {"-", nullptr, 0, -1}, {"-", nullptr, 0, -1}}},
    {292, "kp,", {{",", "\033?l", 0, -1}, {",", "\033Ol", 0, -1}, {",", "\033Ol", 0, -1}, {",", "\033Ol", 0, -1}, {",", "\033Ol", 0, -1}, {",", "\033Ol", 0, -1}, {",", "\033Ol", 0, -1}, {",", nullptr, 0, -1}, {",", nullptr, 0, -1}}},
    {293, "kp.", {{".", "\033?n", 0, -1}, {".", "\033On", 0, -1}, {".", "\033On", 0, -1}, {".", "\033On", 0, -1}, {".", "\033On", 0, -1}, {".", "\033On", 0, -1}, {".", "\033On", 0, -1}, {".", nullptr, 0, -1}, {".", nullptr, 0, -1}}},
    {294, "kpenter", {{"\r", "\033?M", 0, -1}, {"\r", "\033OM", 0, -1}, {"\r", "\033OM", 0, -1}, {"\r", "\033OM", 0, -1}, {"\r", "\033OM", 0, -1}, {"\r", "\033OM", 0, -1}, {"\r", "\033OM", 0, -1}, {"\r", nullptr, 0, -1}, {"\r", nullptr, 0, -1}}},
    {295, "pgdn", {{}, {}, {"\033[6~", nullptr, 1, -1}, {"\033[6~", nullptr, 1, -1}, {"\033[6~", nullptr, 0, -1}, {"\033[6~", nullptr, 1, -1}, {"\033[G", nullptr, 0, -1}, {"\033[G", nullptr, 0, -1}, {"\033[U", nullptr, 0, -1}}},
    {296, "pgup", {{}, {}, {"\033[5~", nullptr, 1, -1}, {"\033[5~", nullptr, 1, -1}, {"\033[5~", nullptr, 0, -1}, {"\033[5~", nullptr, 1, -1}, {"\033[I", nullptr, 0, -1}, {"\033[I", nullptr, 0, -1}, {"\033[V", nullptr, 0, -1}}},
    {297, "C-home", {{}, {}, {}, {}, {}, {}, {}, {"\202", nullptr, 0, -1}, {}}},
    {298, "end", {{}, {}, {"\033[4~", nullptr, 1, -1}, {"\033[4~", nullptr, 1, -1}, {"\033[F", nullptr, 0, -1}, {"\033[4~", nullptr, 1, -1}, {"\033[F", nullptr, 0, -1}, {"\033[F", nullptr, 0, -1}, {"\033[Y", nullptr, 0, -1}}},
    {299, "C-end", {{}, {}, {}, {}, {}, {}, {}, {"\205", nullptr, 0, -1}, {}}},
    {300, "ins", {{}, {}, {"\033[2~", nullptr, 1, -1}, {"\033[2~", nullptr, 1, -1}, {"\033[L", nullptr, 0, -1}, {"\033[2~", nullptr, 1, -1}, {"\033[L", nullptr, 0, -1}, {"\033[L", nullptr, 0, -1}, {"\033[@", nullptr, 0, -1}}},
    {301, "delete", {{"\177", nullptr, 0, -1}, {}, {"\033[3~", nullptr, 1, -1}, {"\033[3~", nullptr, 1, -1}, {"\033[3~", nullptr, 0, -1}, {"\033[3~", nullptr, 1, -1}, {"\177", nullptr, 0, -1}, {"\177", nullptr, 0, -1}, {"\177", nullptr, 0, -1}}},
    {302, "C-right", {{}, {}, {}, {}, {}, {}, {}, {"\212", nullptr, 0, -1}, {}}},
    {303, "C-left", {{}, {}, {}, {}, {}, {}, {}, {"\211", nullptr, 0, -1}, {}}},
    {305, "s-tab", {{}, {}, {}, {}, {"\033[Z", nullptr, 0, -1}, {}, {"\033[Z", nullptr, 0, -1}, {"\033[Z", nullptr, 0, -1}, {"\035", nullptr, 0, -1}}},
    {306, "C-pgup", {{}, {}, {}, {}, {}, {}, {}, {"\203", nullptr, 0, -1}, {}}},
    {307, "C-pgdn", {{}, {}, {}, {}, {}, {}, {}, {"\206", nullptr, 0, -1}, {}}},
    {309, "C-enter", {{}, {}, {}, {}, {}, {}, {}, {"\201", nullptr, 0, -1}, {}}},
    {310, "C-esc", {{}, {}, {}, {}, {}, {}, {}, {"\200", nullptr, 0, -1}, {}}},
    {311, "C-kp-", {{}, {}, {}, {}, {}, {}, {}, {"\207", nullptr, 0, -1}, {}}},
    {312, "C-kp+", {{}, {}, {}, {}, {}, {}, {}, {"\210", nullptr, 0, -1}, {}}},
    {324, "five", {{}, {}, {}, {}, {"\033[E", nullptr, 0, -1}, {}, {"\033[E", nullptr, 0, -1}, {"\033[E", nullptr, 0, -1}, {"\033[E", nullptr, 0, -1}}},
    {329, "SF1", {{}, {}, {}, {}, {}, {}, {}, {"\033[Y", nullptr, 0, 12}, {"\033Op", nullptr, 0, 12}}},
    {330, "SF2", {{}, {}, {}, {}, {}, {}, {}, {"\033[Z", nullptr, 0, 13}, {"\033Oq", nullptr, 0, 13}}},
    {331, "SF3", {{}, {}, {}, {}, {}, {}, {}, {"\033[a", nullptr, 0, 14}, {"\033Or", nullptr, 0, 14}}},
    {332, "SF4", {{}, {}, {}, {}, {}, {}, {}, {"\033[b", nullptr, 0, 15}, {"\033Os", nullptr, 0, 15}}},
    {333, "SF5", {{}, {}, {}, {}, {}, {}, {}, {"\033[c", nullptr, 0, 16}, {"\033Ot", nullptr, 0, 16}}},
    {334, "SF6", {{}, {}, {}, {}, {}, {}, {}, {"\033[d", nullptr, 0, 17}, {"\033Ou", nullptr, 0, 17}}},
    {335, "SF7", {{}, {}, {}, {}, {}, {}, {}, {"\033[e", nullptr, 0, 18}, {"\033Ov", nullptr, 0, 18}}},
    {336, "SF8", {{}, {}, {}, {}, {}, {}, {}, {"\033[f", nullptr, 0, 19}, {"\033Ow", nullptr, 0, 19}}},
    {337, "SF9", {{}, {}, {}, {}, {}, {}, {}, {"\033[g", nullptr, 0, 20}, {"\033Ox", nullptr, 0, 20}}},
    {338, "SF10", {{}, {}, {}, {}, {}, {}, {}, {"\033[h", nullptr, 0, 21}, {"\033Oy", nullptr, 0, 21}}},
    {339, "SF11", {{}, {}, {}, {}, {}, {}, {}, {"\033[i", nullptr, 0, 22}, {"\033Oz", nullptr, 0, 22}}},
    {340, "SF12", {{}, {}, {}, {}, {}, {}, {}, {"\033[j", nullptr, 0, 23}, {"\033Oa", nullptr, 0, 23}}},
    {349, "CF1", {{}, {}, {"\033[23~", nullptr, 1, 10}, {"\033[23~", nullptr, 1, 10}, {"\033[23~", nullptr, 1, 10}, {"\033[23~", nullptr, 1, 10}, {}, {"\033[k", nullptr, 0, 24}, {"\033OP", nullptr, 0, 0}}},
    {350, "CF2", {{}, {}, {"\033[24~", nullptr, 1, 11}, {"\033[24~", nullptr, 1, 11}, {"\033[24~", nullptr, 1, 11}, {"\033[24~", nullptr, 1, 11}, {}, {"\033[l", nullptr, 0, 25}, {"\033OQ", nullptr, 0, 1}}},
    {351, "CF3", {{}, {}, {"\033[25~", nullptr, 1, 12}, {"\033[25~", nullptr, 1, 12}, {"\033[25~", nullptr, 1, 12}, {"\033[25~", nullptr, 1, 12}, {}, {"\033[m", nullptr, 0, 26}, {"\033OR", nullptr, 0, 2}}},
    {352, "CF4", {{}, {}, {"\033[26~", nullptr, 1, 13}, {"\033[26~", nullptr, 1, 13}, {"\033[26~", nullptr, 1, 13}, {"\033[26~", nullptr, 1, 13}, {}, {"\033[n", nullptr, 0, 27}, {"\033OS", nullptr, 0, 3}}},
    {353, "CF5", {{}, {}, {"\033[28~", nullptr, 1, 14}, {"\033[28~", nullptr, 1, 14}, {"\033[28~", nullptr, 1, 14}, {"\033[28~", nullptr, 1, 14}, {}, {"\033[o", nullptr, 0, 28}, {"\033OT", nullptr, 0, 4}}},
    {354, "CF6", {{}, {}, {"\033[29~", nullptr, 1, 15}, {"\033[29~", nullptr, 1, 15}, {"\033[29~", nullptr, 1, 15}, {"\033[29~", nullptr, 1, 15}, {}, {"\033[p", nullptr, 0, 29}, {"\033OU", nullptr, 0, 5}}},
    {355, "CF7", {{}, {}, {"\033[31~", nullptr, 1, 16}, {"\033[31~", nullptr, 1, 16}, {"\033[31~", nullptr, 1, 16}, {"\033[31~", nullptr, 1, 16}, {}, {"\033[q", nullptr, 0, 30}, {"\033OV", nullptr, 0, 6}}},
    {356, "CF8", {{}, {}, {"\033[32~", nullptr, 1, 17}, {"\033[32~", nullptr, 1, 17}, {"\033[32~", nullptr, 1, 17}, {"\033[32~", nullptr, 1, 17}, {}, {"\033[r", nullptr, 0, 31}, {"\033OW", nullptr, 0, 7}}},
    {357, "CF9", {{}, {}, {"\033[33~", nullptr, 1, 18}, {"\033[33~", nullptr, 1, 18}, {"\033[33~", nullptr, 1, 18}, {"\033[33~", nullptr, 1, 18}, {}, {"\033[s", nullptr, 0, 32}, {"\033OX", nullptr, 0, 8}}},
    {358, "CF10", {{}, {}, {"\033[34~", nullptr, 1, 19}, {"\033[34~", nullptr, 1, 19}, {"\033[34~", nullptr, 1, 19}, {"\033[34~", nullptr, 1, 19}, {}, {"\033[t", nullptr, 0, 33}, {"\033OY", nullptr, 0, 9}}},
    {359, "CF11", {{}, {}, {}, {}, {}, {}, {}, {"\033[u", nullptr, 0, 34}, {"\033OZ", nullptr, 0, 10}}},
    {360, "CF12", {{}, {}, {}, {}, {}, {}, {}, {"\033[v", nullptr, 0, 35}, {"\033OA", nullptr, 0, 11}}},
    {369, "AF1", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OP", nullptr, 0, 0}}},
    {370, "AF2", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OQ", nullptr, 0, 1}}},
    {371, "AF3", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OR", nullptr, 0, 2}}},
    {372, "AF4", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OS", nullptr, 0, 3}}},
    {373, "AF5", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OT", nullptr, 0, 4}}},
    {374, "AF6", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OU", nullptr, 0, 5}}},
    {375, "AF7", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OV", nullptr, 0, 6}}},
    {376, "AF8", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OW", nullptr, 0, 7}}},
    {377, "AF9", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OX", nullptr, 0, 8}}},
    {378, "AF10", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OY", nullptr, 0, 9}}},
    {379, "AF11", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OZ", nullptr, 0, 10}}},
    {380, "AF12", {{}, {}, {}, {}, {}, {}, {}, {}, {"\033OA", nullptr, 0, 11}}},
    {389, "CSF1", {{}, {}, {}, {}, {}, {}, {}, {"\033[w", nullptr, 0, 36}, {"\033Op", nullptr, 0, 12}}},
    {390, "CSF2", {{}, {}, {}, {}, {}, {}, {}, {"\033[x", nullptr, 0, 37}, {"\033Oq", nullptr, 0, 13}}},
    {391, "CSF3", {{}, {}, {}, {}, {}, {}, {}, {"\033[y", nullptr, 0, 38}, {"\033Or", nullptr, 0, 14}}},
    {392, "CSF4", {{}, {}, {}, {}, {}, {}, {}, {"\033[z", nullptr, 0, 39}, {"\033Os", nullptr, 0, 15}}},
    {393, "CSF5", {{}, {}, {}, {}, {}, {}, {}, {"\033[@", nullptr, 0, 40}, {"\033Ot", nullptr, 0, 16}}},
    {394, "CSF6", {{}, {}, {}, {}, {}, {}, {}, {"\033[[", nullptr, 0, 41}, {"\033Ou", nullptr, 0, 17}}},
    {395, "CSF7", {{}, {}, {}, {}, {}, {}, {}, {"\033[\\", nullptr, 0, 42}, {"\033Ov", nullptr, 0, 18}}},
    {396, "CSF8", {{}, {}, {}, {}, {}, {}, {}, {"\033[]", nullptr, 0, 43}, {"\033Ow", nullptr, 0, 19}}},
    {397, "CSF9", {{}, {}, {}, {}, {}, {}, {}, {"\033[^", nullptr, 0, 44}, {"\033Ox", nullptr, 0, 20}}},
    {398, "CSF10", {{}, {}, {}, {}, {}, {}, {}, {"\033[_", nullptr, 0, 45}, {"\033Oy", nullptr, 0, 21}}},
    {399, "CSF11", {{}, {}, {}, {}, {}, {}, {}, {"\033[`", nullptr, 0, 46}, {"\033Oz", nullptr, 0, 22}}},
    {400, "CSF12", {{}, {}, {}, {}, {}, {}, {}, {"\033[{", nullptr, 0, 47}, {"\033Oa", nullptr, 0, 23}}},
};
// clang-format on
const int kVtKeyCount = static_cast<int>(sizeof kVtKeys / sizeof kVtKeys[0]);

namespace {

// Keys every family sends alike, looked up before the family.
constexpr int kKeyControlBackspace = 308;
// Backspace is kept out of the common keys below because its text is not fixed: vtKeyString picks
// DEL or BS from te->bsdel each time the key is pressed.
constexpr int kKeyBackspace = 319;
// Pairs a key code with one fixed text. There is no application-mode text, 8-bit form or program
// key here, so a key that needs any of these belongs in kVtKeys instead.
struct CommonKey {
    int code;
    const char *text;
};
// vtKeyString searches these before it works out the family, so they are answered even for a
// subtype that maps to VTKEY_NONE. None of these codes has a row in kVtKeys; a row added there for
// one of them would never be reached through vtKeyString.
constexpr CommonKey kCommonKeys[] = {
    {314, "*"},  // keypad *
    {315, "+"},  // keypad +
    {316, "/"},  // keypad /
    {kKeyControlBackspace, "\177"},
};

// Alt with a letter, digit, "-" or "=" on the AT386 console: ESC n and the key.
constexpr int kKeyAltFirst = 409;
// The position in this string is the key code less kKeyAltFirst, so the order is part of the key
// numbering: "a" is 409, "z" is 434, "1" is 435, "0" is 444, "-" is 445 and "=" is 446. Inserting
// a character anywhere but at the end shifts the codes of those after it.
constexpr char kAltKeys[] = "abcdefghijklmnopqrstuvwxyz1234567890-=";
// The last code is inclusive. sizeof counts 38 characters and the terminator, 39 in all, so 2 is
// taken off: one for the terminator and one because the first key is at offset 0. That gives 409 +
// 39 - 2 = 446, and the bound follows the string if it grows.
constexpr int kKeyAltLast = kKeyAltFirst + static_cast<int>(sizeof kAltKeys) - 2;

// Where a key string is built: the 8-bit form of a string and the AT386 Alt
// strings live in the record's key work bytes until the next key.
constexpr int kBuildOffset = 0;
// Size in bytes of the build area, terminator included. eightBitForm checks a string's length
// against it before copying, and the Alt strings use four bytes of it.
constexpr int kBuildBytes = 16;

// Tells which rows take their application-mode text from te->ckmode. The range is up, down, right
// and left, 276 to 279; "home" at 280 lies just outside it and has no application text in any
// column.
bool isCursorKey(int code)
{
    return code >= 276 && code <= 279;
}

// Tells which rows take their application-mode text from te->kpmode: 281 to 294, "kp0" to
// "kpenter". Together with the cursor range this covers every row of kVtKeys that has an
// application text; such a text added to a row outside both ranges would never be chosen.
bool isKeypadKey(int code)
{
    return code >= 281 && code <= 294;
}

// Gives the one build area of this terminal record. Each string built here overwrites the one
// before, so a pointer handed out by vtKeyString has to be used or copied before the next key is
// looked up on the same record.
char *buildBuffer(te_s *te)
{
    // Stops the build if emkeys shrinks below the build area. The writers check only against
    // kBuildBytes, or not at all in the case of the Alt strings, so this is what ties that
    // constant to the real storage.
    static_assert(kBuildOffset + kBuildBytes <= static_cast<int>(sizeof(te_s::emkeys)), "work bytes");
    return reinterpret_cast<char *>(te->emkeys + kBuildOffset);
}

// Turns a 7-bit string, ESC and a byte from 0x40 to 0x5F, into the form that opens with a single
// C1 control byte. "ESC [ A" becomes 0x9B "A", and "ESC O P" becomes 0x8F "P". The result is
// either the caller's own pointer, when nothing is to be changed, or the build area of the record;
// the table's text itself is never modified.
const char *eightBitForm(te_s *te, const char *text)
{
    // The order of the tests matters for short strings: text[1] is read only once text[0] is known
    // to be ESC, so an empty string is not read past its end, and a lone ESC fails on its
    // terminator, which is below 0x40. A second byte outside the range has no C1 equivalent; the
    // VT52 keypad texts, ESC and "?" (0x3F), are of that kind.
    if (!vtEightBitControls(te) || text[0] != '\033' || text[1] < 0x40 || text[1] > 0x5F)
        return text;
    size_t length = std::strlen(text);
    // A string of more than 15 characters is sent in its 7-bit form rather than cut short, since a
    // truncated sequence would mean something else to the host.
    if (length > kBuildBytes - 1)
        return text;
    char *out = buildBuffer(te);
    // Keeping the low five bits and setting the top one maps 0x40..0x5F onto 0x80..0x9F. For "["
    // that is 0x5B & 0x1F = 0x1B, then 0x1B | 0x80 = 0x9B.
    out[0] = static_cast<char>((text[1] & 0x1F) | 0x80);
    // Two bytes of the source have become one, so length - 1 covers what is left: for "ESC [ 1 7
    // ~", of length 5, it copies "17~" and the NUL, four bytes.
    std::memcpy(out + 1, text + 2, length - 1);  // the rest with its terminator
    return out;
}

}  // namespace

// Reduces the subtype bits to the column of kVtKeys that applies. The first test that matches
// wins, so the order decides whenever several bits are set. The result is used directly as an
// index into a row's family array, which means the enumerators have to keep the order of the
// table's columns.
VtKeyFamily vtKeyFamily(int subtype)
{
    // VT52 mode replaces the subtype; MAC carries the VT420 bit with its own,
    // so its bit is tested first.
    if (subtype & 0x20)
        return VTKEY_VT52;
    // The VT100 bit is tested ahead of the low four, so a subtype with both, such as 0x11, gets
    // the VT100 column.
    if (subtype & 0x10)
        return VTKEY_VT100;
    // Any of the four low bits selects the same column; the key strings make no difference between
    // the terminals that share it.
    if (subtype & 0xF)
        return VTKEY_VT220;
    // A subtype of 0xA00 has both this bit and 0x200, and ends here with the MAC column. With the
    // two tests swapped it would get the VT420 strings, for example ESC [ 1 ~ instead of ESC [ H
    // for "home".
    if (subtype & 0x800)
        return VTKEY_MAC;
    if (subtype & 0x200)
        return VTKEY_VT420;
    if (subtype & 0x400)
        return VTKEY_LINUX;
    if (subtype & 0x40)
        return VTKEY_ANSI;
    if (subtype & 0x80)
        return VTKEY_SCOANSI;
    if (subtype & 0x100)
        return VTKEY_AT386;
    // Reached when none of the tested bits is set, as with a subtype of 0. This value must not be
    // used as an index; vtKeyString returns before it gets to the table.
    return VTKEY_NONE;
}

// Searches the table from the front and returns the row with this code, or nullptr for codes that
// have none, such as 304 or 313. Because the search is linear, rows need not be sorted and gaps in
// the numbering do no harm. The row belongs to the constant table, so the pointer stays valid and
// must not be freed.
const VtKeyRow *vtKeyRow(int code)
{
    for (int i = 0; i < kVtKeyCount; ++i)
        if (kVtKeys[i].code == code)
            return &kVtKeys[i];
    return nullptr;
}

// Finds the text for a key by going from the most general rule to the most specific: backspace,
// keys common to all families, the AT386 Alt keys, then the row and column of kVtKeys. Within an
// entry, a defined program key comes before the table's text. nullptr means that this emulation
// has nothing to say about the key. The text may be a constant, a program key's own storage or the
// build area, so the caller does not own it and should not hold on to it.
const char *vtKeyString(te_s *te, int key)
{
    // Codes below 256 are not special keys here: the table starts at 256 with "F1". They are left
    // to the caller's fallback.
    if (key < 256)
        return nullptr;
    // DEL (0x7F) when bsdel is set, otherwise BS (0x08), whatever the family.
    if (key == kKeyBackspace)
        return te->bsdel ? "\177" : "\b";
    for (const CommonKey &common : kCommonKeys)
        if (common.code == key)
            return common.text;
    // The family is worked out afresh for each key and not cached, so a change of te->tsub, such
    // as a switch into VT52 mode, takes effect with the next key.
    VtKeyFamily family = vtKeyFamily(te->tsub);
    // Has to come before the table lookup, because VTKEY_NONE does not stand for a column.
    if (family == VTKEY_NONE)
        return nullptr;
    // The bounds are inclusive and keep the index into kAltKeys within its 38 characters. In other
    // families these codes go on to the table, which ends at 400, and so yield nullptr.
    if (family == VTKEY_AT386 && key >= kKeyAltFirst && key <= kKeyAltLast) {
        char *out = buildBuffer(te);
        out[0] = '\033';
        out[1] = 'n';
        // Code 409 gives "ESC n a", 435 gives "ESC n 1" and 446 gives "ESC n =". The terminator
        // has to be written as well, since the area may still hold a longer string from an earlier
        // key.
        out[2] = kAltKeys[key - kKeyAltFirst];
        out[3] = 0;
        return out;
    }
    const VtKeyRow *row = vtKeyRow(key);
    if (!row)
        return nullptr;
    // The row exists, but this family may still have no string for the key: "F5", for instance, is
    // empty for VT52, VT100 and the VT220 group. That is reported in the same way as an unknown
    // key.
    const VtKeyString &entry = row->family[family];
    if (!entry.text)
        return nullptr;
    // A program key replaces the table's text only if the entry names one (-1 means none) and its
    // text is not empty. The upper bound protects prgkeys, as the table's numbers run up to 47.
    // The numbers agree with the DECUDK selectors: selector 17 stands for key 5, which is also
    // what "F6" names in the VT220 column. A defined text is returned unchanged, without
    // application mode or 8-bit conversion.
    if (entry.program >= 0 && entry.program < TE_PRGKEYS) {
        const char *defined = te->prgkeys[entry.program];
        if (defined && *defined)
            return defined;
    }
    const char *text = entry.text;
    // Each range answers to its own mode, so the cursor mode never affects the keypad and the
    // reverse. With ckmode set, "up" on a VT100 changes from ESC [ A to ESC O A; with kpmode set,
    // "kp5" changes from "5" to ESC O u. The SCOANSI and AT386 columns have no application texts,
    // so both modes leave them as they are.
    if (entry.app && ((isCursorKey(key) && te->ckmode) || (isKeypadKey(key) && te->kpmode)))
        text = entry.app;
    // The conversion comes after the choice of text, so it applies to the application form too:
    // "up" in the VT220 column with ckmode set and 8-bit controls on is sent as 0x8F "A". Keypad
    // entries have the flag off in every column and stay 7-bit.
    return entry.eightBit ? eightBitForm(te, text) : text;
}

// Entry point for key translation: the family's text if vtKeyString finds one, otherwise whatever
// defkey gives for the same code. Only nullptr leads to the fallback, so a key that should keep
// its default behaviour in some family needs an empty entry in kVtKeys, not an empty string.
const char *ansiemkey(te_s *te, int key)
{
    const char *text = vtKeyString(te, key);
    return text ? text : defkey(te, key);
}
