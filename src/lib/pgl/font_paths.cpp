// Finding the TrueType file of a face name.
//
// Our own font folders come first, so a build or an installation can deliver
// its own files; the faces the terminal engines ask for by their historical
// names then fall back to fonts installed from Debian.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "src/lib/pgl/pgl_window.h"

#ifndef ZEL_INSTALL_PREFIX
#define ZEL_INSTALL_PREFIX "/usr/local"
#endif
#ifndef ZEL_PGL_SOURCE_DIR
#define ZEL_PGL_SOURCE_DIR ""
#endif

namespace {

// A face's own bold face is named as the face with this ending, and found as
// every face is: "Term-Bold.ttf" beside "Term.ttf" in our font folders, or an
// alias of the table below.
constexpr char kBoldSuffix[] = "-Bold";

// The path handed to the font engine fits this buffer; a longer one is treated
// as not found rather than cut into another file's name.
constexpr int kPathBuffer = 1024;

struct FaceAlias {
    const char *face;
    const char *path;
};

// Faces the engines ask for, and the Debian font that stands in for each
// (packages fonts-dejavu-core and fonts-droid-fallback). DejaVu Sans Mono
// also covers the APL symbols block (U+2336-U+237A).
constexpr FaceAlias kFaceAliases[] = {
    {"DroidSansMono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {"DroidSansMono-Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"},
    {"lucon", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {"lucon-Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"},
    // The APL face must show every APL character a 3270 host can send,
    // the circled letters included: Unifont has them all, DejaVu Sans Mono
    // lacks the circled ones.
    {"Apl385", "/usr/share/fonts/opentype/unifont/unifont.otf"},
    {"DroidSansFallback", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"},
    {"DroidSansFallback", "/usr/share/fonts/truetype/droid/DroidSansFallback.ttf"},
};

// A face is a plain file name: anything that could leave the font folders is
// refused.
bool plainFace(const char *face)
{
    if (!face || !*face)
        return false;
    for (const char *p = face; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/' || c == '\\' || c < 0x20 || c > 0x7E)
            return false;
    }
    return std::strcmp(face, ".") != 0 && std::strcmp(face, "..") != 0;
}

bool isFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

char *copyPath(const std::string &path)
{
    size_t length = path.size() < static_cast<size_t>(kPathBuffer) ? path.size() : 0;
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, path.data(), length);
    copy[length] = '\0';
    return copy;
}

// The files found, by face and by the folders searched. A cell size change
// (an 80/132-column switch) fits its fonts by creating a few dozen of them,
// and each search asked the disk for up to a dozen names: a host switching
// the width thousands of times spent more there than on its screen. Faces
// not found are looked for again each time, since a later search for a
// missing character may install them.
std::mutex foundLock;
std::map<std::pair<std::string, std::string>, std::string> foundFiles;

}  // namespace

std::vector<std::string> pglResourceFolderList()
{
    std::vector<std::string> folders;
    const char *own = std::getenv("ZEL_RESOURCE_DIR");
    if (own && *own)
        folders.emplace_back(own);
    folders.emplace_back(ZEL_INSTALL_PREFIX "/share/quillon-zel");
    if (*ZEL_PGL_SOURCE_DIR)
        folders.emplace_back(ZEL_PGL_SOURCE_DIR);
    return folders;
}

char *font_findfont(const char *face, int height, int width, int *out_height)
{
    if (out_height)
        *out_height = 0;
    std::string found;
    if (plainFace(face)) {
        std::string file = std::string(face) + ".ttf";
        const std::vector<std::string> folders = pglResourceFolderList();
        const char *root = std::getenv("RDROOT");
        std::string where = root ? root : "";
        for (const std::string &folder : folders)
            where += '\n' + folder;
        std::pair<std::string, std::string> key(face, where);
        {
            std::lock_guard<std::mutex> lock(foundLock);
            auto known = foundFiles.find(key);
            if (known != foundFiles.end())
                found = known->second;
        }
        for (const std::string &folder : folders) {
            for (const std::string &candidate : {folder + "/fonts/truetype/" + file, folder + "/" + file}) {
                if (found.empty() && isFile(candidate))
                    found = candidate;
            }
        }
        if (found.empty() && root && *root) {
            std::string candidate = std::string(root) + "/src/lib/pgl/fonts/truetype/" + file;
            if (isFile(candidate))
                found = candidate;
        }
        for (const FaceAlias &alias : kFaceAliases) {
            if (found.empty() && std::strcmp(alias.face, face) == 0 && isFile(alias.path))
                found = alias.path;
        }
        // Last, an installed face the search for a missing character found.
        if (found.empty())
            found = pglInstalledFaceFile(face);
        if (!found.empty()) {
            std::lock_guard<std::mutex> lock(foundLock);
            foundFiles.emplace(std::move(key), found);
        }
    }
    if (out_height)
        *out_height = height;
    return copyPath(found);
}

std::string pglBoldFace(const char *face)
{
    if (!plainFace(face))
        return std::string();
    std::string bold = std::string(face) + kBoldSuffix;
    char *path = font_findfont(bold.c_str(), 0, 0, nullptr);
    const bool found = path && *path;
    std::free(path);
    return found ? bold : std::string();
}
