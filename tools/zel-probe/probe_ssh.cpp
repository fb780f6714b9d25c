// zel-probe ssh HOST PORT [--set KEY=VALUE] [--entry 'TITLE=TEXT'] [--answer yes|no]
// [--rows R --cols C] [--send TEXT] [--expect TEXT] [--resize R C] [--quit-after SEC]:
// drives one SSH connection without a session. --set puts a settings key into
// the connection's dictionary ("user", "password", "sshConfigDir", ...).
// Each dialog is printed on standard error as "message: TITLE: TEXT"; an
// entry is answered by the first unused --entry of the same title (TITLE and
// TEXT take C escapes such as \n), else cancelled; yes/no questions get
// --answer (no when absent). --send, --expect and --resize run in the order
// given; --send takes C escapes (\r, \n). The host's output goes to standard
// output. Exit 0 when connected and every expectation was met.
#include "tools/zel-probe/probe_registry.h"

#include <cstdio>

#include "net/ssh_connection.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "tools/zel-probe/probe_connection_steps.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: zel-probe ssh HOST PORT [--set KEY=VALUE] [--entry 'TITLE=TEXT'] [--answer yes|no] "
                 "[--rows R --cols C] [--send TEXT] [--expect TEXT] [--resize R C] [--quit-after SEC]\n");
    return 2;
}

int probeSsh(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    zelprobe::ConnectionOptions options;
    zelprobe::ConnectionOptionSet allowed;
    allowed.entry = true;
    allowed.resize = true;
    if (!zelprobe::parseConnectionOptions(argc, argv, 3, allowed, options))
        return usage();
    TavDict dict;
    dict.setStringForKey("node", argv[1]);
    dict.setStringForKey("sshport", argv[2]);
    dict.setIntForKey("emulate", 12);
    for (const auto &setting : options.settings)
        dict.setStringForKey(setting.first.c_str(), setting.second.c_str());
    dict.setIntForKey("lines", options.rows);
    dict.setIntForKey("col", options.cols);

    TavSSHConnection connection;
    connection.setDialogs(zelprobe::connectionDialogTable(options.dialogs));
    connection.UseDictionary(&dict);

    int64_t deadline = tavClockMono() + static_cast<int64_t>(options.quitAfter * 1000);
    int fd = zelprobe::connectBefore(connection, deadline, "ssh", options.quitAfter);
    if (fd <= 0)
        return 1;
    // What the session would move into its secret store.
    if (connection.NeedToSaveUsername())
        std::fprintf(stderr, "save: user\n");
    if (connection.NeedToSavePassword())
        std::fprintf(stderr, "save: password\n");
    if (connection.NeedToSavePassphrase())
        std::fprintf(stderr, "save: passphrase\n");

    zelprobe::ConnectionStepsResult result =
        zelprobe::runConnectionSteps(connection, fd, options.steps, deadline, zelprobe::ConnectionHooks());
    return zelprobe::finishConnectionSteps(connection, "ssh", options.steps, result);
}

}  // namespace

ZEL_PROBE_COMMAND("ssh",
                  "HOST PORT [--set KEY=VALUE] [--entry 'TITLE=TEXT'] [--answer yes|no] [--rows R --cols C] "
                  "[--send TEXT] [--expect TEXT] [--resize R C] [--quit-after SEC]",
                  probeSsh);
