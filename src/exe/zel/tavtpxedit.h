// The settings editor: a modal dialog with the saved configurations of the
// configuration folder on the left and six pages that edit the selected one
// on the right. It ends with -1 (Connect), 1 (Apply) or 0 (Cancel, Escape,
// the window's close); the session core then copies selectedConfig().
#pragma once

#include <QDialog>
#include <QTabBar>
#include <QTabWidget>

#include <memory>
#include <string>
#include <vector>

struct app_s;
class TavDict;
class TavKeyboardFile;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

// The mouse wheel over the page tabs does not change the page.
class TavTabBar : public QTabBar {
    Q_OBJECT

public:
    explicit TavTabBar(QWidget *parent);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

class TavTabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit TavTabWidget(QWidget *parent);
    TavTabBar *bar() const { return m_bar; }

private:
    TavTabBar *m_bar;
};

// The form, built in code at fixed positions; object names are the ones the
// tests and the edit scripts of zel-session address.
class Ui_TavTPXEdit {
public:
    TavTabWidget *tabWidget = nullptr;
    // The pages in tab order: Connection, Emulation, Attributes, Printing,
    // SSH Files, SSH Keys.
    QWidget *tab = nullptr;
    QWidget *tab_3 = nullptr;
    QWidget *tab_2 = nullptr;
    QWidget *tab_4 = nullptr;
    QWidget *tab_6 = nullptr;
    QWidget *tab_7 = nullptr;
    QListWidget *listWidget = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *applyButton = nullptr;
    QToolButton *listAdd = nullptr;
    QToolButton *listDelete = nullptr;
    QToolButton *defaultButton = nullptr;
    // Connection page.
    QLabel *label_15 = nullptr;
    QLineEdit *confignameEdit = nullptr;
    QLabel *label = nullptr;
    QLineEdit *hostnameEdit = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class TavTPXEdit : public QDialog {
    Q_OBJECT

public:
    TavTPXEdit(app_s *session, QWidget *parent);
    ~TavTPXEdit() override;

    Ui_TavTPXEdit *form() const { return ui; }
    // The configuration shown, owned by the editor.
    TavDict *selectedConfig() const { return m_current; }
    // The path of row's file ("" outside the list).
    std::string configPath(int row) const;
    // A key pair is being generated: the dialog does not end meanwhile.
    bool keyGenerationRunning() const { return false; }

    void loadAllConfigs(TavDict *sessionDict);
    void addDictToList(TavDict *dict);
    void clearAllConfigs();
    void loadDefaultConfig();
    QString getConfigName(TavDict *dict);
    QString getFancyConfigName(TavDict *dict, bool selected);
    QString getUniqueConnectionName();
    bool dictsAreEqual(TavDict *a, TavDict *b);
    void showConfig(TavDict *dict);
    void saveDict(TavDict *dict);

    // The page an editor of this process opens on.
    static int lastPage;

public slots:
    void connectAndClose();
    void addConfig();
    void deleteConfig();
    void configChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void defaultConfig();
    void done(int result) override;
    void applyAndClose();
    void cancelAndClose();
    void tabChanged(int page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // One row of the list: its dictionary (invalid for a file that could not
    // be read, which is then never written or deleted) and its file.
    struct Config {
        std::unique_ptr<TavDict> dict;
        std::string path;
    };

    void addToList(std::unique_ptr<TavDict> dict, const std::string &path);
    int rowOf(TavDict *dict) const;
    void labelRow(int row, bool selected);
    // Writes a configuration to its file; a failed write is traced and shown
    // as a warning naming the file.
    bool writeConfig(const Config &config);

    std::string m_configFolder;
    app_s *m_session;
    std::unique_ptr<TavKeyboardFile> m_keyboardFile;
    Ui_TavTPXEdit *ui;
    TavDict *m_current = nullptr;
    std::vector<Config> m_configs;
};

// Runs the editor modally on a session for the session core: the result, and
// in *selected a copy of the selected configuration (the caller's) for a
// result other than 0.
int tavRunSettingsEditor(app_s *session, TavDict **selected);
