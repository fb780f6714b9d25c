// The installed fonts, through fontconfig: a face for a character that none
// of the faces a terminal loaded has. The fonts are listed once per process,
// in the order fontconfig prefers them for a monospaced terminal, each with
// the characters it holds; a search is then a walk of that list. The faces
// handed out are remembered so that font_findfont finds their files.
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "src/lib/pgl/pgl.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

constexpr uint32_t kLastBmpCode = 0xFFFF;

struct InstalledFace {
    std::string family;
    std::string file;
    FcCharSet *charset;
};

// Only what the font engine opens: an outline font file (TrueType or
// OpenType, its first face), under a name font_findfont takes (printable
// ASCII, no "/").
bool usableFace(FcPattern *font, std::string *family, std::string *file)
{
    FcChar8 *name = nullptr, *path = nullptr;
    FcBool outline = FcFalse;
    int index = 0;
    if (FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch ||
        FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch ||
        FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
        return false;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index != 0)
        return false;
    *family = reinterpret_cast<const char *>(name);
    *file = reinterpret_cast<const char *>(path);
    if (family->empty())
        return false;
    for (unsigned char c : *family)
        if (c < 0x20 || c > 0x7E || c == '/' || c == '\\')
            return false;
    return true;
}

// Built on first use and never changed after: fonts installed while the
// program runs are found at its next start.
const std::vector<InstalledFace> &installedFaces()
{
    static const std::vector<InstalledFace> faces = [] {
        std::vector<InstalledFace> list;
        if (!FcInit())
            return list;
        FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("monospace"));
        if (!pattern)
            return list;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcFontSet *sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
        if (!sorted)
            return list;
        for (int i = 0; i < sorted->nfont; ++i) {
            InstalledFace face{};
            FcCharSet *charset = nullptr;
            if (!usableFace(sorted->fonts[i], &face.family, &face.file) ||
                FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch)
                continue;
            face.charset = FcCharSetCopy(charset);
            list.push_back(face);
        }
        FcFontSetDestroy(sorted);
        return list;
    }();
    return faces;
}

std::mutex g_handedOutLock;
std::map<std::string, std::string> &handedOut()
{
    static std::map<std::string, std::string> files;
    return files;
}

}  // namespace

int PGL_FindFaceForChar(uint32_t code, char *face, int faceSize, uint8_t *coverage)
{
    if (!face || faceSize <= 0 || code == 0 || code > kLastBmpCode)
        return 0;
    for (const InstalledFace &installed : installedFaces()) {
        if (!FcCharSetHasChar(installed.charset, code) || installed.family.size() >= static_cast<size_t>(faceSize))
            continue;
        {
            std::lock_guard<std::mutex> hold(g_handedOutLock);
            // A family in more than one file keeps the file it was first
            // handed out with, whose coverage its slot holds.
            auto [at, added] = handedOut().emplace(installed.family, installed.file);
            if (!added && at->second != installed.file)
                continue;
        }
        std::memcpy(face, installed.family.c_str(), installed.family.size() + 1);
        if (coverage) {
            std::memset(coverage, 0, kPglCoverageBytes);
            for (uint32_t c = 0; c <= kLastBmpCode; ++c)
                if (FcCharSetHasChar(installed.charset, c))
                    coverage[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
        }
        return 1;
    }
    return 0;
}

std::string pglInstalledFaceFile(const char *face)
{
    if (!face)
        return std::string();
    std::lock_guard<std::mutex> hold(g_handedOutLock);
    auto at = handedOut().find(face);
    return at == handedOut().end() ? std::string() : at->second;
}
