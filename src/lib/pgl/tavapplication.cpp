#include "src/lib/pgl/tavapplication.h"

TavApplication::TavApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The Qt settings store and the configuration folder share this name;
    // set before anything reads a setting.
    setOrganizationName(QStringLiteral("Quillon-ZEL"));
    setApplicationName(QStringLiteral("Quillon-ZEL"));
}
