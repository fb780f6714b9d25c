// The peer of zel-replay for start-up figures (bench/startup.sh): a libvterm
// terminal with its screen layer, fed standard input in 1024-byte chunks, then
// the cursor printed as zel-replay prints it. It draws nothing.
#include <vterm.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    int rows = argc > 1 ? std::atoi(argv[1]) : 24;
    int cols = argc > 2 ? std::atoi(argv[2]) : 80;
    if (rows < 1 || cols < 1)
        return 2;
    VTerm *vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    char chunk[1024];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        vterm_input_write(vt, chunk, got);
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    std::printf("cursor %d %d\n", cursor.row, cursor.col);
    vterm_free(vt);
    return 0;
}
