// The Debug menu of a main window: the trace categories and routes, and the
// folder of the trace file. A tick changes what this program traces at once,
// and only its own bits of the stored choices, which other running programs
// share; every window's marks show what this program traces.
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

#include "session/app_session.h"
#include "session/platform_paths.h"
#include "session/qt_settings_file.h"
#include "src/exe/zel/tavteframe.h"
#include "support/escaped_strings.h"
#include "support/trace.h"

namespace {

struct TraceChoice {
    const char *name;
    int bits;
    // What a tick clears and what shows the mark: also a bit with the same
    // meaning that the menu does not set.
    int shownBy = bits;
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
    {"Debugger", TRACE_ROUTE_DEBUGGER, TRACE_ROUTE_STDERR | TRACE_ROUTE_DEBUGGER},
};

const char kMaskKey[] = "debug/mask";
const char kRouteKey[] = "debug/route";
const char kFolderKey[] = "debug/trace_output_dir";
const char kFileKey[] = "debug/trace_output";

// Asks for the trace file's folder and takes it; false when the question was
// cancelled, which changes nothing.
bool chooseTraceFolder(app_s *session)
{
    QString folder = app_setting(QLatin1String(kFolderKey)).toString();
    QFileDialog dialog(nullptr);
    // Qt's own dialog: the same on every desktop, and one a test can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(folder);
    QString chosen;
    QString path;
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = dialog.selectedFiles().first();
        path = chosen + QStringLiteral("/debug.txt");
        // A folder the trace file cannot be written in would lose every
        // trace; it is said now and asked again, rather than taken.
        const std::string problem = TE_Trace_FileProblem(path.toUtf8().constData());
        if (problem.empty())
            break;
        QMessageBox::warning(nullptr, QStringLiteral("Trace folder not used"),
                             QStringLiteral("The trace file %1 cannot be written: %2.\n\nChoose a folder you can "
                                            "write in.")
                                 .arg(QString::fromStdString(visibleText(path.toUtf8().constData(), 0)),
                                      QString::fromStdString(problem)));
    }
    app_set_setting(QLatin1String(kFolderKey), chosen);
    QByteArray folderBytes = chosen.toUtf8();
    app_save_bookmark("debug_folder", folderBytes.constData(), session ? &session->debug_folder_bookmark : nullptr);
    app_set_setting(QLatin1String(kFileKey), path);
    TE_Trace_SetOutputFile(path.toUtf8().constData());
    return true;
}

// The file route writes only where a trace file is named: the one stored
// (perhaps by another running program since this one started), else one in
// a folder the user picks now.
bool haveTraceFile(app_s *session)
{
    QString stored = app_setting(QLatin1String(kFileKey)).toString();
    if (stored.isEmpty())
        return chooseTraceFolder(session);
    TE_Trace_SetOutputFile(stored.toUtf8().constData());
    return true;
}

}  // namespace

void TavTeFrame::createDebugActions()
{
    debugOutputAct = new QAction(QStringLiteral("Select Output File"), this);
    connect(debugOutputAct, &QAction::triggered, this, &TavTeFrame::debugOutput);

    for (int i = 0; i < categoryCount; ++i) {
        categoryActs[i] = new QAction(QLatin1String(kCategories[i].name), this);
        categoryActs[i]->setCheckable(true);
        connect(categoryActs[i], &QAction::triggered, this, &TavTeFrame::debugSelect);
    }
    for (int i = 0; i < routeCount; ++i) {
        routeActs[i] = new QAction(QLatin1String(kRoutes[i].name), this);
        routeActs[i]->setCheckable(true);
        connect(routeActs[i], &QAction::triggered, this, &TavTeFrame::routeSelect);
    }
    showTraceChoices();
}

// The marks follow what this program traces, which the start took from the
// stored choices and any window's menu may have changed since.
void TavTeFrame::showTraceChoices()
{
    const int mask = TE_Trace_Mask();
    const int route = g_nTraceRoute;
    for (int i = 0; i < categoryCount; ++i)
        categoryActs[i]->setChecked(mask & kCategories[i].shownBy);
    for (int i = 0; i < routeCount; ++i)
        routeActs[i]->setChecked(route & kRoutes[i].shownBy);
}

void TavTeFrame::fillDebugMenu()
{
    connect(debugMenu, &QMenu::aboutToShow, this, &TavTeFrame::showTraceChoices);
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
    for (int i = 0; i < categoryCount; ++i) {
        if (sender() != categoryActs[i])
            continue;
        const bool on = categoryActs[i]->isChecked();
        const int bits = on ? kCategories[i].bits : kCategories[i].shownBy;
        TE_Trace_SetMask(on ? TE_Trace_Mask() | bits : TE_Trace_Mask() & ~bits);
        app_set_setting_bits(QLatin1String(kMaskKey), bits, on);
    }
}

void TavTeFrame::routeSelect()
{
    for (int i = 0; i < routeCount; ++i) {
        if (sender() != routeActs[i])
            continue;
        const bool on = routeActs[i]->isChecked();
        const int bits = on ? kRoutes[i].bits : kRoutes[i].shownBy;
        // A file route without a file would drop every trace while the mark
        // says they are written: a cancelled question leaves the route off.
        if (on && (bits & TRACE_ROUTE_FILE) && !haveTraceFile(currentSession)) {
            routeActs[i]->setChecked(false);
            return;
        }
        TE_Trace_SetRoute(on ? g_nTraceRoute | bits : g_nTraceRoute & ~bits);
        app_set_setting_bits(QLatin1String(kRouteKey), bits, on);
    }
}

void TavTeFrame::debugOutput()
{
    chooseTraceFolder(currentSession);
}
