// The settings editor: a modal dialog with the saved configurations of the
// configuration folder on the left and six pages that edit the selected one
// on the right. It ends with -1 (Connect), 1 (Apply) or 0 (Cancel, Escape,
// the window's close); the session core then copies selectedConfig().
#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct app_s;
class TavDict;
class TavKeyboardFile;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QToolButton;
class TavKeyGen;

// The class of an emulation, which decides the controls the Emulation page
// shows and the colour keys the Attributes page offers; 0 stands for every
// class in the colour table.
enum EM_TYPE : int {
    EM_TYPE_ALL = 0,
    EM_TYPE_CHARACTER = 1,
    EM_TYPE_3270 = 2,
    EM_TYPE_5250 = 3
};

// One row of the "emulation" list: its name, the "emulate" value it stands
// for and its class.
struct TavEmulationRow {
    const char *name;
    int emulate;
    EM_TYPE type;
    // A character terminal whose parser decodes UTF-8 host text when
    // "MBMode" asks for it; the others read the host through the code page.
    bool decodesUtf8 = false;
};
extern const TavEmulationRow kTavEmulations[];
extern const int kTavEmulationCount;

// The IBM models of the "ibmEmulation" list: the 3270 models with the size a
// row writes, and the 5250 models.
struct TavIbm3270Model {
    const char *name;
    int lines;
    int columns;
};
extern const TavIbm3270Model kTav3270Models[];
extern const int kTav3270ModelCount;
extern const char *const kTav5250Models[];
extern const int kTav5250ModelCount;

// The keyboard focus order of the whole form, by object name; controls of
// pages not built yet are skipped.
extern const char *const kTavFocusOrder[];
extern const int kTavFocusOrderCount;

// One row of the Attributes page's colour table: the class it belongs to
// (EM_TYPE_ALL for every class), its key and its label. A key missing or
// empty shows the colour a session of the class draws without it
// (`app_colour_number_when_missing`); classes share "colorbg0".
struct TavColorAttr {
    EM_TYPE type;
    const char *key;
    const char *label;
};
extern const TavColorAttr kTavColorAttrs[];
extern const int kTavColorAttrCount;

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
    QButtonGroup *connectionType = nullptr;
    QRadioButton *localButton = nullptr;
    QRadioButton *telnetButton = nullptr;
    QRadioButton *sshButton = nullptr;
    QRadioButton *sslButton = nullptr;
    QRadioButton *starttlsButton = nullptr;
    QLabel *label = nullptr;
    QLineEdit *hostnameEdit = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *portEdit = nullptr;
    QLabel *label_6 = nullptr;
    QLineEdit *usernameEdit = nullptr;
    QCheckBox *keyCheckbox = nullptr;
    QCheckBox *closeOnDisconnect = nullptr;
    QCheckBox *preventDisconnect = nullptr;
    // Emulation page; several controls share a place, the class layout shows
    // one of them.
    QLabel *label_5 = nullptr;
    QComboBox *emulation = nullptr;
    QLabel *ibmTerminalLabel = nullptr;
    QComboBox *ibmEmulation = nullptr;
    QCheckBox *vextendCheckbox = nullptr;
    QLabel *fontSizeLabel = nullptr;
    QSpinBox *fontSize = nullptr;
    QCheckBox *extendedCheckbox = nullptr;
    QLabel *lineLabel = nullptr;
    QLineEdit *linesEdit = nullptr;
    QLabel *columnLabel = nullptr;
    QLineEdit *colsEdit = nullptr;
    QLabel *terminalTypeLabel = nullptr;
    QLineEdit *terminalEdit = nullptr;
    QLabel *label_14 = nullptr;
    QComboBox *codepage = nullptr;
    QLabel *label_61 = nullptr;
    QComboBox *auxKeyboard = nullptr;
    QCheckBox *showAuxKeyboard = nullptr;
    QCheckBox *mbmode = nullptr;
    QCheckBox *cleartosb = nullptr;
    QCheckBox *checkBox = nullptr;
    QCheckBox *maskpar = nullptr;
    QLabel *label_16 = nullptr;
    QRadioButton *cursorBlinkBlock = nullptr;
    QRadioButton *cursorBlinkUnderline = nullptr;
    QRadioButton *cursorBlock = nullptr;
    QRadioButton *cursorUnderline = nullptr;
    // Attributes page: the swatches are made by the editor in
    // "colorSelectFrame".
    QLabel *label_8 = nullptr;
    QComboBox *colorAttribute = nullptr;
    QFrame *colorSelectFrame = nullptr;
    // Printing page.
    QComboBox *printerelectionBox = nullptr;
    QLabel *label_3 = nullptr;
    QButtonGroup *destinationGroup = nullptr;
    QRadioButton *printerButton = nullptr;
    QRadioButton *fileButton = nullptr;
    QRadioButton *ignoreButton = nullptr;
    QLabel *fileLabel = nullptr;
    QLineEdit *fileEdit = nullptr;
    QPushButton *printBrowseButton = nullptr;
    QButtonGroup *fileGroup = nullptr;
    QRadioButton *appendButton = nullptr;
    QRadioButton *overwriteButton = nullptr;
    QLabel *label_4 = nullptr;
    QLineEdit *pageRowsEdit = nullptr;
    QLabel *label_7 = nullptr;
    QLineEdit *pageColumnsEdit = nullptr;
    QCheckBox *spoolCheckBox = nullptr;
    QButtonGroup *spoolGroup = nullptr;
    QRadioButton *keypressButton = nullptr;
    QRadioButton *timeoutButton = nullptr;
    QLineEdit *timeoutEdit = nullptr;
    QLabel *timeoutLabel = nullptr;
    // SSH Files page.
    QLabel *label_22 = nullptr;
    QLineEdit *sshConfigEdit = nullptr;
    QPushButton *sshDirButton = nullptr;
    QPushButton *sshDirResetButton = nullptr;
    QLabel *label_21 = nullptr;
    QComboBox *sshPubKey = nullptr;
    QPushButton *copyKeyButton = nullptr;
    QCheckBox *useAuth = nullptr;
    // SSH Keys page.
    QRadioButton *rsaButton = nullptr;
    QRadioButton *dsaButton = nullptr;
    QLabel *keyNameLabel = nullptr;
    QLineEdit *keyName = nullptr;
    QLabel *storeAsLabel = nullptr;
    // Shown while DSA is chosen: current OpenSSH servers refuse such keys.
    QLabel *dsaNote = nullptr;
    QLabel *label_23 = nullptr;
    QComboBox *keysizeBox = nullptr;
    QLabel *label_24 = nullptr;
    QLineEdit *passphraseEdit = nullptr;
    QLabel *label_25 = nullptr;
    QLineEdit *passphraseEdit2 = nullptr;
    QPushButton *generateButton = nullptr;
    QProgressBar *generationProgress = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

private:
    void setupConnectionPage(QDialog *dialog);
    void setupEmulationPage();
    void setupAttributesPage();
    void setupPrintingPage(QDialog *dialog);
    void setupSshPages();
    void retranslatePages();
    void retranslateSshPages();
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
    // A key pair is being generated and its result not yet reported: the
    // dialog does not end meanwhile.
    bool keyGenerationRunning() const;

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
    // Selects the "emulation" row of an "emulate" value (nothing for a value
    // without a row); the value the pages stand for.
    void setEmulation(int value);
    int getEmulation();
    void updateIbmEmulationTypeList();
    // Fills the "codepage" list with the pages of the class it shows: the
    // character terminals' pages, or the IBM host pages.
    void loadCodepages();
    EM_TYPE colorClass() const { return m_colorClass; }
    // The swatches, ids 1 to 16 the colour numbers.
    QButtonGroup *colorGroup() const { return m_colorGroup; }
    // The printer shown, 0 to 5.
    int printerIndex() const { return m_printerIndex; }

    // The Attributes page.
    QButtonGroup *fillColorFrame(QFrame *frame);
    // The table row of an attribute label in the colour class, or -1.
    int indexOfAttr(const QString &label) const;
    static void setGroupColor(QButtonGroup *group, int number);

    // The SSH pages: the folder shown (the chosen one, else the default),
    // and the key lists rebuilt from it. Each listed name stands for its
    // ".pub" file when there is one, else for the file of that name.
    QString getSSHConfigDir();
    void updateSSHPubKeys();
    const QStringList &keyNames() const { return m_keyNames; }
    const QStringList &keyFiles() const { return m_keyFiles; }

    // The page an editor of this process opens on.
    static int lastPage;

public slots:
    void conntypeChanged();
    void connectAndClose();
    void addConfig();
    void deleteConfig();
    void configChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void emulationChanged(int row);
    void defaultConfig();
    void done(int result) override;
    void vextend();
    void applyAndClose();
    void cancelAndClose();
    void tabChanged(int page);
    void colorAttrChanged(const QString &label);
    void colorSelected(int id);
    void printerSelected(int row);
    void destinationSelected(QAbstractButton *button);
    void spoolSelected(bool on);
    void selectPrintFile();
    void selectSSHDir();
    void resetSSHDir();
    void selectedKeyChanged(int row);
    void copyKey();
    void keyNameChanged(const QString &text);
    void updateStoreAs();
    void generate();
    void genTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // One row of the list: its dictionary (invalid for a file that could not
    // be read, which is then never written or deleted) and its file.
    struct Config {
        std::unique_ptr<TavDict> dict;
        std::string path;
        // The entries as the file holds them (with "Filename" as the list
        // sets it), as last read or written here: a row whose entries still
        // equal them has nothing to write.
        std::map<std::string, std::string> onDisk;
        // Written by this editor since the list was loaded.
        bool written = false;
    };

    // A connection choice clicked by the user, not checked by the pages.
    void connectionChosen();
    // Steps of showConfig and saveDict: the Attributes and Printing pages.
    void populateColorAttrs(EM_TYPE type);
    void updateColorAttrsFromConfig();
    // The colours shown for keys the file lacks, again, after a choice that
    // changes how the session draws them.
    void followChosenColours();
    void updateSelectedColorAttr();
    void saveColorAttrsToConfig(TavDict *dict);
    // -1 shows the printer already selected in the list.
    void updatePrinterPage(int printer);
    // Null saves into the configuration shown.
    void savePrinterPage(TavDict *dict);
    void setupPrinterFileSelection(bool on);
    void setupSpoolSelection(bool on);
    void updatePrinterFileBookmark(TavDict *dict);
    // Steps of the SSH pages.
    void setupSshPages();
    void setEndButtonsEnabled(bool on);
    void showSSHAuthorization(TavDict *dict);
    void saveSSHAuthorization(TavDict *dict);
    void showSSHFolder();
    void saveSSHFolder(TavDict *dict);
    void showSSHKey(TavDict *dict);
    void saveSSHKey(TavDict *dict);

    // The "codepage" list becomes the IBM host pages or the character
    // terminals' pages, the name chosen kept where the new list has it.
    void showCodepagesOf(bool ibm);
    void addToList(std::unique_ptr<TavDict> dict, const std::string &path);
    // The file is the one a new session opens as the default configuration.
    bool isDefaultFile(const std::string &path) const;
    int rowOf(TavDict *dict) const;
    void labelRow(int row, bool selected);
    // Writes a configuration to its file; a failed write is traced and shown
    // as a warning naming the file.
    bool writeConfig(const Config &config);
    // Writes the row's configuration when it differs from its file.
    void writeIfChanged(Config &config);
    // Writes the controls that write (all pages, or one page's writer) into
    // dict, but only the keys whose controls now stand otherwise than as
    // the configuration was shown: a value the controls cannot show (a
    // connection type without a choice, a size the model does not give, a
    // folder the page does not read) stays as the file holds it.
    void commitPages(TavDict *dict, void (TavTPXEdit::*write)(TavDict *) = &TavTPXEdit::saveDict);
    // commitPages' writing of the changed keys.
    void commitChangedKeys(TavDict *dict, void (TavTPXEdit::*write)(TavDict *));
    // What the pages wrote into the configuration shown as it was shown.
    void takeShownPages(TavDict *dict);
    // With no row, the list says why instead: the default configuration
    // could not be saved, or no file can be read.
    void showWhyNothingIsListed();
    // Notes that the user changed the configuration (a row's dictionary).
    void markChanged(TavDict *dict);

    std::string m_configFolder;
    // The file a new session opens (the first by name not marked "default"
    // 0), as the session core chose it when the list was last loaded.
    std::string m_defaultPath;
    app_s *m_session;
    std::unique_ptr<TavKeyboardFile> m_keyboardFile;
    Ui_TavTPXEdit *ui;
    TavDict *m_current = nullptr;
    // The configuration shown with the pages written into it as they were
    // shown, before any edit; commitPages compares the pages with it.
    std::unique_ptr<TavDict> m_shownPages;
    std::vector<Config> m_configs;
    // The files of the configurations the user changed something in since
    // the editor opened, whoever wrote them since (leaving the row, Set
    // Default): Apply and Connect mark those configured. Kept by file, as the
    // list is rebuilt by Set Default.
    std::set<std::string> m_changedFiles;
    QStringList m_emulationNames;
    QStringList m_ibmModelNames;
    EM_TYPE m_colorClass = EM_TYPE_ALL;
    QButtonGroup *m_colorGroup = nullptr;
    // The Attributes page's working copy, one colour number per row of the
    // colour table, and the numbers the configuration showed with.
    std::vector<int> m_colorValues;
    std::vector<int> m_colorShown;
    int m_printerIndex = 0;
    // "Browse..." was accepted since the page was last saved.
    bool m_printFileChosen = false;
    // The SSH Files page's key names (row 0 "<auto>" or none available) and
    // the file each row stands for ("" for row 0); the row of every file
    // found, public or private.
    QStringList m_keyNames;
    QStringList m_keyFiles;
    QHash<QString, int> m_keyFileRows;
    // "sshPublicKey" names no file of the folder shown: kept as stored.
    bool m_sshKeyUnlisted = false;
    // Both set from Generate until the result is reported.
    TavKeyGen *m_keyGen = nullptr;
    QTimer *m_genTimer = nullptr;

    // What showConfig found and the pages cannot show, kept as stored until
    // the user makes a choice there: a TLS or STARTTLS connection type, an
    // "emulate" value without a row, a code page or keyboard name missing
    // from its list.
    bool m_showing = false;
    bool m_connectionChosen = false;
    std::optional<int> m_unlistedEmulation;
    bool m_codepageUnlisted = false;
    // The "codepage" list holds the IBM host pages (a 3270 or 5250 row is
    // shown), not the character terminals' pages.
    bool m_codepagesIbm = false;
    bool m_auxKeyboardUnlisted = false;
};

// Runs the editor modally on a session for the session core: the result, and
// in *selected a copy of the selected configuration (the caller's) for a
// result other than 0.
int tavRunSettingsEditor(app_s *session, TavDict **selected);
