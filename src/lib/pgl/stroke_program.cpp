// The interpreter of stroke programs (stroke_program.h).
#include "src/lib/pgl/stroke_program.h"

// The edges, the centre and the pen state are locals, so a modifier lasts to the end of its
// program and the next call starts afresh with the pen up.
void runStrokeProgram(const uint8_t *steps, int x, int y, int w, int h, const StrokeSink &sink)
{
    if (!steps || !sink.point)
        return;
    int left = x, top = y, right = x + w, bottom = y + h;
    int cx = x + w / 2, cy = y + h / 2;
    bool down = false;
    for (const uint8_t *step = steps; *step; ++step) {
        switch (*step) {
        case STROKE_CENTRE_UP: --cy; continue;
        case STROKE_CENTRE_DOWN: ++cy; continue;
        case STROKE_CENTRE_LEFT: --cx; continue;
        case STROKE_CENTRE_RIGHT: ++cx; continue;
        case STROKE_CENTRE_UP_LEFT: --cx, --cy; continue;
        case STROKE_CENTRE_DOWN_LEFT: --cx, ++cy; continue;
        case STROKE_CENTRE_DOWN_RIGHT: ++cx, ++cy; continue;
        case STROKE_LEFT_IN: ++left; continue;
        case STROKE_RIGHT_IN: --right; continue;
        case STROKE_TOP_IN: ++top; continue;
        case STROKE_BOTTOM_IN: --bottom; continue;
        case STROKE_PEN_UP: down = false; continue;
        case STROKE_PEN_A:
        case STROKE_PEN_B:
            // The pen is lifted even when there is no pen callback, so no line joins points across
            // a change of pen.
            down = false;
            if (sink.pen)
                sink.pen(sink.context, *step == STROKE_PEN_A ? 1 : 2);
            continue;
        default: break;
        }
        // Zero ends the loop before this point; values that are neither a case above nor 1 to 9
        // are skipped and leave the pen as it was.
        if (*step < 1 || *step > 9)
            continue;
        // Column is the remainder and row the quotient by three: step 6 gives point 5, column 2,
        // row 1, hence (right, cy).
        const int point = *step - 1;
        const int px = point % 3 == 0 ? left : point % 3 == 1 ? cx : right;
        const int py = point / 3 == 0 ? top : point / 3 == 1 ? cy : bottom;
        sink.point(sink.context, px, py, down);
        down = true;
    }
}
