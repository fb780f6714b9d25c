// Finding the TrueType file of a face name.
//
// Our own font folders come first, so a build or an installation can deliver
// its own files; the faces the terminal engines ask for by their historical
// names then fall back to fonts installed from Debian.
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <cstring>

#include "src/lib/pgl/pgl_window.h"

#ifndef ZEL_INSTALL_PREFIX
#define ZEL_INSTALL_PREFIX "/usr/local"
#endif
#ifndef ZEL_PGL_SOURCE_DIR
#define ZEL_PGL_SOURCE_DIR ""
#endif

namespace {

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
    {"lucon", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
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

bool isFile(const QString &path)
{
    QFileInfo info(path);
    return info.exists() && info.isFile();
}

char *copyPath(const QString &path)
{
    QByteArray bytes = path.toLatin1();
    if (path.isEmpty() || bytes.size() >= kPathBuffer)
        bytes.clear();
    char *copy = static_cast<char *>(std::malloc(static_cast<size_t>(bytes.size()) + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
    copy[bytes.size()] = '\0';
    return copy;
}

}  // namespace

QStringList pglResourceFolders()
{
    QStringList folders;
    QByteArray own = qgetenv("ZEL_RESOURCE_DIR");
    if (!own.isEmpty())
        folders << QString::fromLocal8Bit(own);
    folders << QStringLiteral(ZEL_INSTALL_PREFIX "/share/quillon-zel");
    if (*ZEL_PGL_SOURCE_DIR)
        folders << QStringLiteral(ZEL_PGL_SOURCE_DIR);
    return folders;
}

char *font_findfont(const char *face, int height, int width, int *out_height)
{
    if (out_height)
        *out_height = 0;
    QString found;
    if (plainFace(face)) {
        QString file = QString::fromLatin1(face) + QStringLiteral(".ttf");
        for (const QString &folder : pglResourceFolders()) {
            for (const QString &candidate : {folder + QStringLiteral("/fonts/truetype/") + file, folder + "/" + file}) {
                if (found.isEmpty() && isFile(candidate))
                    found = candidate;
            }
        }
        QByteArray root = qgetenv("RDROOT");
        if (found.isEmpty() && !root.isEmpty()) {
            QString candidate = QString::fromLocal8Bit(root) + QStringLiteral("/src/lib/pgl/fonts/truetype/") + file;
            if (isFile(candidate))
                found = candidate;
        }
        for (const FaceAlias &alias : kFaceAliases) {
            if (found.isEmpty() && std::strcmp(alias.face, face) == 0 && isFile(QString::fromLatin1(alias.path)))
                found = QString::fromLatin1(alias.path);
        }
    }
    if (out_height)
        *out_height = height;
    return copyPath(found);
}
