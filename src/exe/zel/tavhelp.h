// Quillon Help: the user guide, which is the first section of the project's
// README.md, opened with the desktop's viewer.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Where the guide may be, best first: the installed copies (beside the
// program, then under the configured install prefix), then the source tree's
// for a program that runs from its build tree.
QStringList userGuideCandidates();

// The first candidate that is a file; empty when none is.
QString findUserGuide(const QStringList &candidates);

// Opens the first candidate that exists. When none does, or the desktop
// cannot open it, the user is told in a message box over the parent.
// True when the desktop took the file.
bool openUserGuide(QWidget *parent, const QStringList &candidates);
