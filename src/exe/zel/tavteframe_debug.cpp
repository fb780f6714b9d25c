// The Debug menu of a main window: the trace categories and routes, and the
// folder of the trace file. Choices apply at once and are stored for the next
// start; each window shows what was stored when it was built.
#include <QAction>
#include <QFileDialog>
#include <QMenu>

#include "session/app_session.h"
#include "session/platform_paths.h"
#include "session/qt_settings_file.h"
#include "src/exe/zel/tavteframe.h"
#include "support/trace.h"

namespace {

struct TraceChoice {
    const char *name;
    int bits;
};

// clang-format off
constexpr TraceChoice kCategories[TavTeFrame::categoryCount] = {
    {"Communications", TRACE_COMM_READ | TRACE_COMM_WRITE | TRACE_CONNECTION},
    {"Errors", TRACE_ERRORS},
    {"Macros", TRACE_MACROS},
    {"Keyboard", TRACE_KEYBOARD | TRACE_OSK_LAYOUT},
    {"Fonts", TRACE_FONTS},
    {"Internal", TRACE_INTERNAL},
    {"Graphics", TRACE_GRAPHICS | TRACE_TEXT_DRAWING},
    {"Window", TRACE_WINDOW},
    {"Mouse", TRACE_MOUSE},
    {"Printer", TRACE_PRINTER},
};
// clang-format on

constexpr TraceChoice kRoutes[TavTeFrame::routeCount] = {
    {"Output File", TRACE_ROUTE_FILE},
    {"Debugger", TRACE_ROUTE_DEBUGGER},
};

const char kMaskKey[] = "debug/mask";
const char kRouteKey[] = "debug/route";
const char kFolderKey[] = "debug/trace_output_dir";
const char kFileKey[] = "debug/trace_output";

}  // namespace

void TavTeFrame::createDebugActions()
{
    debugOutputAct = new QAction(QStringLiteral("Select Output File"), this);
    connect(debugOutputAct, &QAction::triggered, this, &TavTeFrame::debugOutput);

    int mask = app_setting(QLatin1String(kMaskKey), 0).toInt();
    int route = app_setting(QLatin1String(kRouteKey), 0).toInt();
    for (int i = 0; i < categoryCount; ++i) {
        categoryActs[i] = new QAction(QLatin1String(kCategories[i].name), this);
        categoryActs[i]->setCheckable(true);
        categoryActs[i]->setChecked(mask & kCategories[i].bits);
        connect(categoryActs[i], &QAction::triggered, this, &TavTeFrame::debugSelect);
    }
    for (int i = 0; i < routeCount; ++i) {
        routeActs[i] = new QAction(QLatin1String(kRoutes[i].name), this);
        routeActs[i]->setCheckable(true);
        routeActs[i]->setChecked(route & kRoutes[i].bits);
        connect(routeActs[i], &QAction::triggered, this, &TavTeFrame::routeSelect);
    }
}

void TavTeFrame::fillDebugMenu()
{
    debugMenu->addAction(debugOutputAct);
    debugMenu->addSeparator();
    for (QAction *route : routeActs)
        debugMenu->addAction(route);
    debugMenu->addSeparator();
    for (QAction *category : categoryActs)
        debugMenu->addAction(category);
}

void TavTeFrame::debugSelect()
{
    int mask = 0;
    for (int i = 0; i < categoryCount; ++i) {
        if (categoryActs[i]->isChecked())
            mask |= kCategories[i].bits;
    }
    TE_Trace_SetMask(mask);
    app_set_setting(QLatin1String(kMaskKey), mask);
}

void TavTeFrame::routeSelect()
{
    int route = 0;
    for (int i = 0; i < routeCount; ++i) {
        if (routeActs[i]->isChecked())
            route |= kRoutes[i].bits;
    }
    TE_Trace_SetRoute(route);
    app_set_setting(QLatin1String(kRouteKey), route);
    // A file route needs a folder: the first time, the user picks one.
    if ((route & TRACE_ROUTE_FILE) && !app_has_setting(QLatin1String(kFolderKey)))
        debugOutput();
}

void TavTeFrame::debugOutput()
{
    QString folder = app_setting(QLatin1String(kFolderKey)).toString();
    QFileDialog dialog(nullptr);
    // Qt's own dialog: the same on every desktop, and one a test can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString chosen = dialog.selectedFiles().first();
    app_set_setting(QLatin1String(kFolderKey), chosen);
    QString path = chosen + QStringLiteral("/debug.txt");
    QByteArray folderBytes = chosen.toUtf8();
    app_save_bookmark("debug_folder", folderBytes.constData(),
                      currentSession ? &currentSession->debug_folder_bookmark : nullptr);
    app_set_setting(QLatin1String(kFileKey), path);
    TE_Trace_SetOutputFile(path.toUtf8().constData());
}
