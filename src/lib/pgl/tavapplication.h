// The program's QApplication, created once by the first wininit.
#pragma once

#include <QApplication>

struct app_s;

class TavApplication : public QApplication {
    Q_OBJECT

public:
    TavApplication(int &argc, char **argv);
    void setApp(app_s *app) { m_app = app; }
    app_s *app() const { return m_app; }

private:
    app_s *m_app = nullptr;
};
