// The character terminal's six print channels and its auxiliary port, set from
// the session's settings, and the bookmarks that keep the channels' files.
#include <cstdio>
#include <string>

#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_settings.h"
#include "session/platform_paths.h"
#include "session/settings_vocabulary.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/te_print.h"

namespace {

// Destination kinds and file modes of a channel.
enum : int {
    kChannelFile = 1,
    kChannelNone = 3,
    kChannelPrintJob = 4,
    // A file channel gets exactly one of these two bits: app_set_print_channels sets one and
    // clears the other, and leaves the remaining bits of fileflags as they were.
    kFileAppend = 0x1,
    kFileOverwrite = 0x2,
    // Keeps bits 4 to 11 of a "prnopt" value other than 0, 1 and 2: 0x123 would leave 0x120 in the
    // channel's options.
    kOptionBits = 0xFF0,
};

std::string channelKey(const char *name, int channel)
{
    return settings_channel_key(name, channel);
}

std::string bookmarkKey(int channel)
{
    return "prfile_bkm" + std::to_string(channel);
}

// A file channel whose file stays open between jobs is switched off, which
// closes the file, with the terminal's current channel kept.
void closeChannel(te_s *te, int index)
{
    // setprint is given no channel, so prcur has to point at the one to close while it runs and is
    // put back right after.
    int current = te->prcur;
    te->prcur = index;
    setprint(te, 0);
    te->prcur = current;
}

}  // namespace

void app_set_print_channels(app_s *app, TavDict *dict)
{
    if (!app || !dict || !app_te(app))
        return;
    te_s *te = app_te(app);
    for (int n = 1; n <= TE_PRCHANNELS; ++n) {
        // Setting names count the channels from 1, the array from 0: the settings for n = 1 go to
        // prch[0].
        prchannel &channel = te->prch[n - 1];
        int option = settings_int(dict, channelKey("prnopt", n).c_str());
        // Has to come before the switch below, which overwrites type: the test asks what the
        // channel was until now. A channel that stays a file (option 2) is not closed here.
        if (option != 2 && channel.type == kChannelFile && !(channel.fileflags & kFileOverwrite))
            closeChannel(te, n - 1);

        // Bit 1: a key press ends a job; bit 2: the pause after the last
        // print data ends it. "PrintStop" is 0, 1 or 2.
        channel.stopmode = static_cast<int>((settings_int(dict, channelKey("PrintStop", n).c_str()) + 1LL) & 0x3);
        int pause = settings_int(dict, channelKey("printpause", n).c_str());
        channel.pause = pause > 0 ? pause : 0;
        int columns = settings_int(dict, channelKey("printcols", n).c_str());
        int lines = settings_int(dict, channelKey("printlines", n).c_str());
        // The two sizes are replaced as a pair: 100 columns with 0 lines gives both defaults, not
        // 100 columns by the default lines.
        if (columns <= 0 || lines <= 0) {
            columns = kDefaultPrintColumns;
            lines = kDefaultPrintLines;
        }
        channel.columns = columns;
        channel.lines = lines;

        switch (option) {
        case 0:
        case 1:
            channel.type = kChannelPrintJob;
            channel.holdstop = settings_int(dict, channelKey("IgnorePrintStop", n).c_str()) != 0;
            channel.options = 0;
            break;
        case 2:
            channel.type = kChannelFile;
            channel.holdstop = 0;
            lsetstr(&channel.name, settings_string(dict, channelKey("prnfllst", n).c_str()).c_str());
            // Any value but 0 means overwrite; the opposite bit is cleared in the same step
            // because the channel may carry it from earlier settings.
            if (settings_int(dict, channelKey("prnftype", n).c_str()) != 0)
                channel.fileflags = (channel.fileflags | kFileOverwrite) & ~kFileAppend;
            else
                channel.fileflags = (channel.fileflags | kFileAppend) & ~kFileOverwrite;
            channel.options = 0;
            break;
        default:
            channel.type = kChannelNone;
            channel.options = option & kOptionBits;
            break;
        }
    }
}

// Stores the settings in the terminal's fields and does nothing more: no port is opened here.
// Without a terminal from app_te the call has no effect.
void app_set_aux_port(app_s *app, TavDict *dict)
{
    if (!app || !dict || !app_te(app))
        return;
    te_s *te = app_te(app);
    lsetstr(&te->auxpath, settings_string(dict, "aux_devport").c_str());
    te->auxport = settings_int(dict, "aux_port");
    te->auxbaud = settings_int(dict, "aux_baud");
    te->auxbits = settings_int(dict, "aux_wordlen");
    te->auxstop = settings_int(dict, "aux_stopbits");
    te->auxparity = settings_int(dict, "aux_parity");
    te->auxdsrdtr = settings_int(dict, "aux_dsrdtr");
    te->auxxon = settings_int(dict, "aux_xon");
    te->auxrtscts = settings_int(dict, "aux_rtscts");
}

// Opens each channel's bookmark and brings the channel's file name setting in line with the path
// that comes back. A channel without a bookmark name keeps its setting untouched.
void app_open_prf_bookmarks(app_s *app)
{
    if (!app || !app->dict)
        return;
    TavDict *dict = app->dict;
    bool changed = false;
    for (int n = 1; n <= kAppPrintChannels; ++n) {
        std::string name = settings_string(dict, bookmarkKey(n).c_str());
        if (name.empty())
            continue;
        std::string fileKey = channelKey("prnfllst", n);
        std::string was = settings_string(dict, fileKey.c_str());
        // A reference to the session's own pointer, so the path app_open_bookmark puts there stays
        // with the session after the loop.
        char *&slot = app->printer_bookmarks[n - 1];
        if (!app_open_bookmark(name.c_str(), &slot, nullptr)) {
            // The file the bookmark kept is gone from the user's choice: the
            // channel no longer names it.
            if (!was.empty()) {
                dict->setStringForKey(fileKey.c_str(), "");
                changed = true;
            }
            continue;
        }
        // Compares the texts, not the pointers. A bookmark that leads to the same path as before
        // changes nothing and so causes no save.
        if (slot && was != slot) {
            dict->setStringForKey(fileKey.c_str(), slot);
            changed = true;
        }
    }
    // One save for all channels, and none when every name was still right.
    if (changed)
        app_do_save(app);
}

bool app_save_prf_bookmark(app_s *app, TavDict *dict, const char *path, int channel)
{
    // `channel` counts from 0 here, while the setting names count from 1: channel 0 is kept under
    // "prfile_bkm1".
    if (!app || !dict || channel < 0 || channel >= kAppPrintChannels)
        return false;
    std::string key = bookmarkKey(channel + 1);
    std::string name = settings_string(dict, key.c_str());
    // A name already stored is used again, so a channel keeps one bookmark however often its file
    // changes; a new one is made only the first time.
    if (name.empty())
        name = "bookmark." + app_create_unique_filename("");
    app_save_bookmark(name.c_str(), path ? path : "", &app->printer_bookmarks[channel]);
    // Changes only the dictionary that was passed in; unlike app_open_prf_bookmarks, nothing here
    // saves it.
    dict->setStringForKey(key.c_str(), name.c_str());
    return true;
}
