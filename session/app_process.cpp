// The process's record lives here, beside the session table; the names other
// callers know (the feature switches, the key generator's results) are fixed
// aliases of its fields, bound before any code of the program runs.
#include "session/app_process.h"

#include "rewrite/tav_screens.h"
#include "session/ssh_keygen.h"

app_process::app_process() = default;
app_process::~app_process() = default;

namespace {

app_process g_process;

}  // namespace

app_process &app_process_state()
{
    return g_process;
}

unsigned char (&g_TavFeatureList)[kTavFeatureCount] = g_process.features;
int &keygenErrno = g_process.keygen_errno;
std::string &keygenFailure = g_process.keygen_failure;
