// The program entry of zel: start-up, the event loop until the last main
// window closes, and the sessions' end.
#include "session/app_core.h"
#include "src/exe/zel/tavteframe.h"
#include "src/lib/pgl/pgl_window.h"

int main(int argc, char **argv)
{
    TavTeFrame::registerWithSession();
    app_s *first = app_start(argc, argv);
    winmainloop(first ? first->window : nullptr);
    app_shutdown();
    return 0;
}
