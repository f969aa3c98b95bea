/*
 * Puts the window's message boxes, file dialogs, error reports and centring on top of Qt. Boxes
 * pass through ShowBox and file choices through TFileDialog::Execute; both hand the finished
 * dialog to InstalledSeam when one is set, and otherwise run it modally. Errors go from
 * RunCommand, or straight from a caller, to HandleException, which picks the text by type for
 * ShowException. The boxes take their caption from the shared Application() object, so its title
 * has to be set before the first of them.
 */
#include "WindowPlatform.h"

#include <algorithm>
#include <new>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace vantris::ui {

namespace {

// Not owned: SetModalSeam only stores the pointer, so a seam must stay alive while installed. Null
// brings the real dialogs back.
TModalSeam* InstalledSeam = nullptr;

constexpr int BoxIconSize = 32;

// The widest a message's text may be measured before it wraps: 960 on a screen 1920 wide, 400 when
// there is no screen.
int HalfScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() / 2 : 400;
}

}  // namespace

TMessageBox::TMessageBox(const QString& caption, const QString& text, TMessageIcon icon)
    : MessageText(text), MessageIcon(icon) {
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    IconView = new QLabel(this);
    IconView->setObjectName("IconView");
    if (icon != TMessageIcon::None)
        IconView->setPixmap(style()
                                ->standardIcon(icon == TMessageIcon::Stop ? QStyle::SP_MessageBoxCritical
                                                                          : QStyle::SP_MessageBoxWarning)
                                .pixmap(BoxIconSize, BoxIconSize));
    // A hidden label takes no room in the grid, so a box without an icon begins with its text.
    IconView->setVisible(icon != TMessageIcon::None);
    IconView->setAlignment(Qt::AlignTop);

    const QString shown = BoxDisplayText(text);
    TextView = new QLabel(this);
    TextView->setObjectName("TextView");
    // Plain text: a path or a texture name with '<' in it is shown as it is.
    TextView->setTextFormat(Qt::PlainText);
    TextView->setText(shown);
    TextView->setWordWrap(true);
    TextView->setTextInteractionFlags(Qt::NoTextInteraction);
    // Qt's own guess for a wrapped label is narrow; take the width the text needs, up to the limit.
    const QRect needed = QFontMetrics(TextView->font())
                             .boundingRect(QRect(0, 0, HalfScreenWidth(), 1 << 20), Qt::TextWordWrap, shown);
    // The measuring rectangle is 1,048,576 pixels tall, so only its width limits the text. A
    // measured width of 200 gives a label of 202.
    TextView->setFixedWidth(std::max(needed.width() + 2, 1));

    Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setObjectName("OkButton");
    Ok->setDefault(true);
    Ok->setAutoDefault(true);
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(Ok);
    buttonRow->addStretch();

    auto* layout = new QGridLayout(this);
    // Keeps the dialog at the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setHorizontalSpacing(16);
    layout->addWidget(IconView, 0, 0);
    layout->addWidget(TextView, 0, 1);
    layout->addLayout(buttonRow, 1, 0, 1, 2);
    Ok->setFocus();
}

void SetModalSeam(TModalSeam* seam) { InstalledSeam = seam; }

namespace {

void ShowBox(TMessageBox& box) {
    if (InstalledSeam)
        InstalledSeam->AnswerMessageBox(box);
    else
        box.exec();
}

}  // namespace

// Needs the QApplication to exist. Main calls it before building the window, which therefore gets
// this style from the start.
void TApplication::Initialize() {
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(MainIconResource)));
    // The manifest asks for the system's current controls: the themed look. Without it, the
    // classic one.
    QApplication::setStyle(ProgramCarriesManifest() ? QStringLiteral("Fusion") : QStringLiteral("Windows"));
}

// User input is handled too. That lets a click on the close button arrive during a run, but a
// control still enabled can also start its handler inside this call.
void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Qt does not support exceptions passing through its event loop, so a failing command ends here in
// an error box and the loop goes on.
void TApplication::RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TApplication::HandleException(std::exception_ptr error) {
    try {
        // bad_alloc must be caught before std::exception, its base class, or its own text would
        // never be used. The pointer must hold an exception.
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        ShowException(QStringLiteral("Out of memory"));
    } catch (const std::exception& exception) {
        // Read in the system's encoding, the one in which the window hands over its texts.
        ShowException(QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
    }
}

void TApplication::ShowException(const QString& message) {
    TMessageBox box(Title(), MessageWithFullStop(message), TMessageIcon::Stop);
    ShowBox(box);
}

// By default Qt leaves the loop when the last visible window closes; the exit code goes back to
// main.
int TApplication::Run(QWidget& mainForm) {
    mainForm.show();
    return QApplication::exec();
}

TApplication& Application() {
    static TApplication application;
    return application;
}

bool ProgramCarriesManifest() { return QFile::exists(QString::fromLatin1(ManifestResource)); }

void ShowMessage(const QString& text) {
    TMessageBox box(Application().Title(), text, TMessageIcon::None);
    ShowBox(box);
}

void ShowWarning(const QString& text) {
    TMessageBox box(Application().Title(), text, TMessageIcon::Warning);
    ShowBox(box);
}

QString MessageWithFullStop(const QString& message) {
    // Characters are compared by code, and the full stop is 46. "failed" ends in 100 and gets one,
    // while a closing ")" (41), "!" (33) or "." stays as it is. The empty test comes first because
    // back() needs a character.
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

QString BoxDisplayText(const QString& text) {
    QString shown = text;
    // The pairs go first; otherwise each CR LF would turn into two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

QStringList NameFiltersFrom(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Takes the parts two at a time and ignores an odd one at the end. Qt reads the pattern from
    // the parentheses, so "Level|*.bsp" becomes "Level (*.bsp)", while "OBJ model (*.obj)|*.obj"
    // keeps its description unchanged.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& mask = parts[i + 1];
        const QString maskInParentheses = u'(' + mask + u')';
        filters << (description.endsWith(maskInParentheses) ? description
                                                            : description + u' ' + maskInParentheses);
    }
    return filters;
}

bool TFileDialog::Execute() {
    QFileDialog dialog;
    dialog.setAcceptMode(Kind == TKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Any typed name is accepted: a missing source is the run's error to report, not the dialog's.
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing file is accepted without a question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(NameFiltersFrom(Filter));
    if (!FileName.isEmpty()) dialog.selectFile(FileName);

    std::optional<QString> chosen;
    if (InstalledSeam) {
        chosen = InstalledSeam->AnswerFileDialog(dialog);
    } else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        chosen = dialog.selectedFiles().constFirst();
    }
    // A cancelled dialog leaves FileName alone, so the earlier choice is offered again next time.
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}

namespace {

void MoveToDesktopCentre(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    // The virtual geometry spans all joined screens: with two of 1920 side by side the centre is
    // at x = 1919, where they meet. The frame, title bar included, is what gets centred, and
    // move() expects its top left corner.
    frame.moveCenter(screen->virtualGeometry().center());
    window.move(frame.topLeft());
}

// Centres the window again when it is first shown, when its frame is known, then goes away.
class TCentreWhenShown : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning false lets the show event reach the window as usual. Deletion is put off because
    // this object's own function is still running.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            MoveToDesktopCentre(*static_cast<QWidget*>(watched));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void CentreOnDesktop(QWidget& window) {
    MoveToDesktopCentre(window);
    // The filter is a child of the window, so it is deleted with it even if the window is never
    // shown.
    window.installEventFilter(new TCentreWhenShown(&window));
}

}  // namespace vantris::ui
