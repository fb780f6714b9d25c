// The auxiliary port's filter of host bytes: ESC [ 4 i ends printer-controller
// mode, DC4 ends it for the Wyse family, every other byte reaches the port.
// The port is /dev/null; the filter must never hold more than the three bytes
// of an unfinished ESC [ 4.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "terminal/te.h"
#include "terminal/te_print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    auto *te = static_cast<te_s *>(std::calloc(1, sizeof(te_s)));
    if (!te)
        return 0;
    te->emulation = data[0] % EM_IDCOUNT;
    te->auxfd = -1;
    lsetstr(&te->auxpath, "/dev/null");
    te->auxbaud = 9600;
    te->auxbits = 8;
    setaux(te, 4);
    for (size_t i = 1; i < size; ++i) {
        if (!te->auxroute)
            setaux(te, data[i] & 0x5);
        te_aux_send_char(te, data[i]);
        if (te->auxstate < 0 || te->auxstate > 3)
            __builtin_trap();
    }
    te_aux_close_port(te);
    lfreestr(&te->auxpath);
    std::free(te);
    return 0;
}
