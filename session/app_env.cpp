// The environment new sessions start with.
#include "session/app_env.h"

#include "session/app_print.h"

app_env &app_default_env()
{
    static app_env environment;
    return environment;
}
