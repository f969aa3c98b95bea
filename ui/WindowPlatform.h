#pragma once
// The little that the window needs from its platform, on top of Qt Widgets: the application object
// with its title, its event pump and its error display, the message box, and the file dialogs.
// Every modal window goes through one seam, so tests can answer it instead of a user.
#include <exception>
#include <functional>
#include <optional>

#include <QDialog>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QFileDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace vantris::ui {

enum class TMessageIcon { None, Stop, Warning };

// A modal box of the application: the caption is the application title, one "OK" button is both
// the default and the cancel button, and the text is wrapped to at most half the screen's width.
class TMessageBox : public QDialog {
    Q_OBJECT
public:
    TMessageBox(const QString& caption, const QString& text, TMessageIcon icon);

    const QString& Text() const { return MessageText; }
    TMessageIcon Icon() const { return MessageIcon; }
    QLabel* TextLabel() const { return TextView; }
    QLabel* IconLabel() const { return IconView; }
    QPushButton* OkButton() const { return Ok; }

private:
    QString MessageText;
    TMessageIcon MessageIcon;
    QLabel* IconView = nullptr;
    QLabel* TextView = nullptr;
    QPushButton* Ok = nullptr;
};

// Stands in for the user at every modal window of this layer. Tests install one; the programs
// never do, and then the windows wait for a real user.
class TModalSeam {
public:
    virtual ~TModalSeam() = default;
    // The full path the user picks in the configured dialog, or nothing for Cancel.
    virtual std::optional<QString> AnswerFileDialog(QFileDialog& dialog) = 0;
    // Called while the box would be up; returning closes it.
    virtual void AnswerMessageBox(TMessageBox& box) = 0;
};

// Installs the seam (nullptr removes it). The caller keeps ownership.
void SetModalSeam(TModalSeam* seam);

class TApplication {
public:
    // Window icon, and the look: the themed one when the program carries its manifest.
    void Initialize();
    void SetTitle(const QString& title) { ApplicationTitle = title; }
    const QString& Title() const { return ApplicationTitle; }

    // Handles every pending event and returns when none is left.
    void ProcessMessages();

    // Runs a command; an error that leaves it is shown by HandleException instead of crossing
    // Qt's event loop.
    void RunCommand(const std::function<void()>& command);
    // The default error display for an error caught by the caller.
    void HandleException(std::exception_ptr error);
    // The error box: stop icon, the message with a full stop added by MessageWithFullStop.
    void ShowException(const QString& message);

    // Shows the main window and dispatches events until it is closed.
    int Run(QWidget& mainForm);

private:
    QString ApplicationTitle;
};

// The one application object of the program.
TApplication& Application();

// Resource path of the application manifest inside a program that carries one.
inline constexpr const char* ManifestResource = ":/RT_MANIFEST/1";
// Resource path of the application icon.
inline constexpr const char* MainIconResource = ":/MAINICON";
bool ProgramCarriesManifest();

// The message box of the three commands: no icon, captioned with the application title.
void ShowMessage(const QString& text);
// The same box with the warning icon: what a run got wrong without failing.
void ShowWarning(const QString& text);

// The error text as the error box shows it: a full stop is added when the message is not empty
// and its last character sorts after the full stop.
QString MessageWithFullStop(const QString& message);
// A carriage return, alone or before a line feed, starts a new line in a box.
QString BoxDisplayText(const QString& text);

// The file dialogs: a filter of "description|mask" pairs, the file name chosen last, no default
// extension, no question before an existing file is replaced, and any typed name accepted.
// Owned by its window like the window's controls.
class TFileDialog : public QObject {
    Q_OBJECT
public:
    enum class TKind { Open, Save };
    TFileDialog(TKind kind, QObject* owner) : QObject(owner), Kind(kind) {}

    QString Filter;
    // The file name chosen last; the dialog opens with it.
    QString FileName;

    // Shows the dialog modally; true and FileName set when the user chose a file.
    bool Execute();

private:
    TKind Kind;
};

class TOpenDialog : public TFileDialog {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* owner) : TFileDialog(TKind::Open, owner) {}
};

class TSaveDialog : public TFileDialog {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* owner) : TFileDialog(TKind::Save, owner) {}
};

// "desc|mask|desc|mask" as Qt's name filters; a description that already ends in "(mask)" is kept.
QStringList NameFiltersFrom(const QString& filter);

// Runs `handler` through Application().RunCommand whenever `button` is clicked.
template <class TForm>
void BindClick(QAbstractButton* button, TForm* form, void (TForm::*handler)());

// Places the window, frame included as far as it is known, at the centre of all screens together.
void CentreOnDesktop(QWidget& window);

}  // namespace vantris::ui

#include <QAbstractButton>

template <class TForm>
void vantris::ui::BindClick(QAbstractButton* button, TForm* form, void (TForm::*handler)()) {
    QObject::connect(button, &QAbstractButton::clicked, form,
                     [form, handler] { Application().RunCommand([form, handler] { (form->*handler)(); }); });
}
