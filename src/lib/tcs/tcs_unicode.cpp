// Shared Unicode and CJK tables, loaded once from the code-page file.
#include "src/lib/tcs/tcs_unicode.h"

#include "src/lib/tcs/tcs_tables.h"
#include "support/ini_file.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

uint16_t *TCS_unicode2tcs = nullptr;
uint16_t *TCS_tcs2unicode = nullptr;
namespace {

// The double-byte tables hold most of the file's lines and only a session
// in a double-byte encoding reads them: each is loaded on its first use, so
// that a terminal starts without reading them.
uint16_t *TCS_unicode2gb2312 = nullptr;
uint16_t *TCS_gb23122unicode = nullptr;
uint16_t *TCS_unicode2sjis = nullptr;
uint16_t *TCS_sjis2unicode = nullptr;
uint16_t *TCS_unicode2big5 = nullptr;
uint16_t *TCS_big52unicode = nullptr;

std::string g_loadedPath;
struct timespec g_loadedTime {};
bool g_haveLoaded = false;

// The section of each double-byte table, in loading order.
struct CjkTable {
    uint16_t **table;
    const char *section;
};
enum CjkIndex {
    kToGb2312,
    kFromGb2312,
    kToSjis,
    kFromSjis,
    kToBig5,
    kFromBig5,
    kCjkCount
};
const CjkTable kCjkTables[kCjkCount] = {
    {&TCS_unicode2gb2312, "Unicode To GB2312"}, {&TCS_gb23122unicode, "GB2312 To Unicode"},
    {&TCS_unicode2sjis, "Unicode To SJIS"},     {&TCS_sjis2unicode, "SJIS To Unicode"},
    {&TCS_unicode2big5, "Unicode To Big5"},     {&TCS_big52unicode, "Big5 To Unicode"},
};

void release(uint16_t *&table)
{
    std::free(table);
    table = nullptr;
}

bool isArrowKey(unsigned code)
{
    return code >= 276 && code <= 279;
}

// Tables asked for since the last load: a section the file lacks is not
// looked for again on every byte.
bool g_cjkTried[kCjkCount] = {};

uint16_t *cjkTable(CjkIndex index)
{
    uint16_t *&table = *kCjkTables[index].table;
    if (!table && !g_cjkTried[index] && TCS_IsUnicodeInitialized()) {
        g_cjkTried[index] = true;
        table = static_cast<uint16_t *>(TCSLoadTbl(TCS_UNICODE_TABLE, g_loadedPath.c_str(), kCjkTables[index].section));
    }
    return table;
}

}  // namespace

void TCS_UnicodeFree()
{
    release(TCS_unicode2tcs);
    release(TCS_tcs2unicode);
    for (const CjkTable &cjk : kCjkTables)
        release(*cjk.table);
    for (bool &tried : g_cjkTried)
        tried = false;
}

bool TCS_IsSharedTable(const void *table)
{
    if (!table)
        return false;
    if (table == TCS_unicode2tcs || table == TCS_tcs2unicode)
        return true;
    for (const CjkTable &cjk : kCjkTables)
        if (table == *cjk.table)
            return true;
    return false;
}

int TCS_UnicodeInit(const char *path)
{
    // The file examined is the one the loader reads: ".dat" is added to a
    // name without extension.
    char file[260];
    struct stat info;
    if (!path || !TCSCodePagePath(file, sizeof file, path) || stat(file, &info) != 0)
        return -1;
    bool changed = !g_haveLoaded || g_loadedPath != path || g_loadedTime.tv_sec != info.st_mtim.tv_sec ||
        g_loadedTime.tv_nsec != info.st_mtim.tv_nsec;
    if (changed) {
        // A file edited since it was cached would otherwise be reloaded from
        // the stale cached copy, and its new time recorded, so the edit would
        // never be seen.
        if (g_haveLoaded)
            RAMsync(file, 0);
        g_loadedPath = path;
        g_loadedTime = info.st_mtim;
        g_haveLoaded = true;
    }
    if (!changed && TCS_IsUnicodeInitialized())
        return 0;

    TCS_UnicodeFree();
    auto *unicode2tcs = static_cast<uint16_t *>(TCSLoadTbl(TCS_UNICODE_TABLE, path, "Unicode2TCS"));
    if (!unicode2tcs)
        return -1;
    auto *tcs2unicode = static_cast<uint16_t *>(std::calloc(kTcsUnicodeCodes, sizeof(uint16_t)));
    if (!tcs2unicode) {
        std::free(unicode2tcs);
        return -1;
    }
    // The lowest Unicode value of a code wins, except for the four arrow
    // keys, whose highest value wins: the platform's own arrow-key code
    // points lie above the private-use codes that carry every key.
    // The table is mostly zero: four entries are skipped at a time.
    for (unsigned block = 0; block < 65536; block += 4) {
        uint64_t four;
        std::memcpy(&four, unicode2tcs + block, sizeof four);
        if (!four)
            continue;
        for (unsigned u = block; u < block + 4; ++u) {
            unsigned t = unicode2tcs[u];
            if (t >= 1 && t < kTcsUnicodeCodes && (!tcs2unicode[t] || isArrowKey(t)))
                tcs2unicode[t] = static_cast<uint16_t>(u);
        }
    }
    TCS_unicode2tcs = unicode2tcs;
    TCS_tcs2unicode = tcs2unicode;
    return 0;
}

int TCS_IsUnicodeInitialized()
{
    return TCS_unicode2tcs && TCS_tcs2unicode ? 1 : 0;
}

uint16_t *TCS_Unicode2TCSTable()
{
    return TCS_unicode2tcs;
}
uint16_t *TCS_TCS2UnicodeTable()
{
    return TCS_tcs2unicode;
}
uint16_t *TCS_Unicode2GB2312Table()
{
    return cjkTable(kToGb2312);
}
uint16_t *TCS_GB23122UnicodeTable()
{
    return cjkTable(kFromGb2312);
}
uint16_t *TCS_Unicode2SJISTable()
{
    return cjkTable(kToSjis);
}
uint16_t *TCS_SJIS2UnicodeTable()
{
    return cjkTable(kFromSjis);
}
uint16_t *TCS_Unicode2Big5Table()
{
    return cjkTable(kToBig5);
}
uint16_t *TCS_Big52UnicodeTable()
{
    return cjkTable(kFromBig5);
}

unsigned TCSToUnicode(unsigned code)
{
    if (code >= 1 && code < kTcsUnicodeCodes && TCS_tcs2unicode && TCS_tcs2unicode[code])
        return TCS_tcs2unicode[code];
    return code <= 255 ? code : 0;
}
