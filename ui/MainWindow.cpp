#include "MainWindow.h"

#include <array>
#include <iterator>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "FormDescription.h"
#include "ProgramIdentity.h"
#include "WindowRun.h"

using namespace vantris::ui;

namespace {

// Tahoma at 11 pixels (8 points at 96 dots per inch). Where it is missing, the nearest sans-serif
// of about its width, so that the captions fit their controls as designed.
QFont FormFont() {
    QFont font;
    font.setFamilies({QString::fromLatin1(vantris::ui::FormFontName), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(vantris::ui::FormFontPixels);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

// The control a row of the form table describes, with its name, place, text and state.
QWidget* CreateControl(const TControlDescription& row, QWidget* parent) {
    const QString caption = QString::fromLatin1(row.Caption);
    QWidget* control = nullptr;
    switch (row.Kind) {
        case TControlKind::Button:
            control = new QPushButton(caption, parent);
            break;
        case TControlKind::Edit:
            control = new QLineEdit(caption, parent);
            break;
        case TControlKind::CheckBox: {
            auto* box = new QCheckBox(caption, parent);
            box->setChecked(row.Checked);
            control = box;
            break;
        }
        case TControlKind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setOrientation(Qt::Horizontal);
            bar->setTextVisible(false);
            bar->setFocusPolicy(Qt::NoFocus);
            control = bar;
            break;
        }
        case TControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            // Typed text is used as it stands and never joins the list.
            combo->setInsertPolicy(QComboBox::NoInsert);
            for (const char* item : ExtensionItems) combo->addItem(QString::fromLatin1(item));
            combo->setCurrentIndex(ExtensionItemSelected);
            control = combo;
            break;
        }
    }
    control->setObjectName(QString::fromLatin1(row.Name));
    control->setGeometry(row.Left, row.Top, row.Width, row.Height);
    control->setEnabled(row.Enabled);
    return control;
}

// Texts from the user reach the output byte for byte, in the system's own encoding.
std::string TextBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

TMainWindow::TMainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(vantris::ProgramTitle));
    setFixedSize(FormClientWidth, FormClientHeight);
    setFont(FormFont());

    // The form table's controls in its order, which is also the tab order; the two file dialogs
    // follow the buttons that open them, as in the form the programs were designed with.
    std::array<QWidget*, FormControls.size()> controls{};
    for (std::size_t i = 0; i < FormControls.size(); ++i) {
        controls[i] = CreateControl(FormControls[i], this);
        if (i > 0) setTabOrder(controls[i - 1], controls[i]);
        if (controls[i] == controls[ConvertButtonIndex]) {
            OpenDialog = new vantris::ui::TOpenDialog(this);
            OpenDialog->setObjectName(QStringLiteral("OpenDialog1"));
            OpenDialog->Filter = QString::fromLatin1(OpenDialogFilter);
            SaveDialog = new vantris::ui::TSaveDialog(this);
            SaveDialog->setObjectName(QStringLiteral("SaveDialog1"));
            SaveDialog->Filter = QString::fromLatin1(SaveDialogFilter);
        }
    }
    ChooseSourceButton = static_cast<QPushButton*>(controls[ChooseSourceButtonIndex]);
    ConvertButton = static_cast<QPushButton*>(controls[ConvertButtonIndex]);
    SourceBox = static_cast<QLineEdit*>(controls[SourceBoxIndex]);
    AboutButton = static_cast<QPushButton*>(controls[AboutButtonIndex]);
    NormalsBox = static_cast<QCheckBox*>(controls[NormalsBoxIndex]);
    ExtraUVBox = static_cast<QCheckBox*>(controls[ExtraUVBoxIndex]);
    SplitBox = static_cast<QCheckBox*>(controls[SplitBoxIndex]);
    SmoothingBox = static_cast<QCheckBox*>(controls[SmoothingBoxIndex]);
    Progress = static_cast<QProgressBar*>(controls[ProgressIndex]);
    ExtensionBox = static_cast<QComboBox*>(controls[ExtensionBoxIndex]);

    vantris::ui::BindClick(ChooseSourceButton, this, &TMainWindow::ChooseSource);
    vantris::ui::BindClick(ConvertButton, this, &TMainWindow::Convert);
    vantris::ui::BindClick(AboutButton, this, &TMainWindow::ShowAbout);

    vantris::ui::CentreOnDesktop(*this);
}

void TMainWindow::Convert() {
    if (SourcePath.isEmpty()) {
        ShowMessage(QString::fromLatin1(NoSourceMessage));
        return;
    }
    if (!SaveDialog->Execute()) {
        ShowMessage(QString::fromLatin1(SaveCancelledMessage));
        return;
    }

    QWidget* const runControls[] = {NormalsBox,         ExtraUVBox,    SplitBox,   SmoothingBox,
                                    ChooseSourceButton, ConvertButton, AboutButton};
    const auto setRunControlsEnabled = [&runControls](bool enabled) {
        for (QWidget* control : runControls) control->setEnabled(enabled);
    };

    vantris::ui::TWindowSwitches switches;
    switches.Normals = NormalsBox->isChecked();
    switches.ExtraUV = ExtraUVBox->isChecked();
    switches.SplitByMaterials = SplitBox->isChecked();
    switches.SmoothingGroups = SmoothingBox->isChecked();
    vantris::ui::TWindowCalls calls;
    calls.ExtensionText = [this] { return TextBytes(ExtensionBox->currentText()); };
    calls.DisableRunControls = [&setRunControlsEnabled] { setRunControlsEnabled(false); };
    calls.ProcessMessages = [] { Application().ProcessMessages(); };
    calls.ShowProgress = [this](int percentage) { Progress->setValue(percentage); };
    // Closing the window hides it. The run then ends at the next chunk boundary, and the program
    // with it, rather than converting on behind a window that is gone.
    const bool shownAtStart = isVisible();
    calls.CloseRequested = [this, shownAtStart] { return shownAtStart && !isVisible(); };

    const vantris::ui::TWindowRun run =
        vantris::ui::RunFromWindow(PathBytes(SourcePath), PathBytes(SaveDialog->FileName), switches, calls);
    if (run.Failure) {
        // The error box is the application's, as for any command; once it is closed the switches
        // come back, so the user can correct them and convert again.
        Application().HandleException(run.Failure);
        ShowShortfall(run.ShortfallWarning());
    } else if (run.Outcome == vantris::TRunOutcome::Completed) {
        ShowMessage(QString::fromLatin1(SavedMessage));
        ShowShortfall(run.ShortfallWarning());
    }
    setRunControlsEnabled(true);
}

void TMainWindow::ShowShortfall(const std::string& warning) {
    if (!warning.empty()) ShowWarning(QString::fromUtf8(warning));
}

void TMainWindow::ChooseSource() {
    if (!OpenDialog->Execute()) return;
    SourcePath = OpenDialog->FileName;
    SourceBox->setText(SourcePath);
    Progress->setValue(0);
}

void TMainWindow::ShowAbout() {
    ShowMessage(QString::fromLatin1(vantris::AuthorYear) + QStringLiteral(", ") +
                QString::fromLatin1(vantris::AuthorName) + u'.' + u'\r' +
                QString::fromLatin1(vantris::AuthorWebAddress));
}
