#include "src/lib/pgl/tavapplication.h"

TavApplication::TavApplication(int &argc, char **argv) : QApplication(argc, argv) {}
