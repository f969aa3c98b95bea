#include "Unit1.h"

#include <exception>
#include <iterator>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "Conversion.h"
#include "ProgramIdentity.h"
#include "ProgramLeafTypes.h"

using vantris::ui::Application;
using vantris::ui::ShowMessage;

namespace {

constexpr int ClientWidth = 322;
constexpr int ClientHeight = 195;

// Tahoma at 11 pixels (8 points at 96 dots per inch). Where it is missing, the nearest sans-serif
// of about its width, so that the captions fit their controls as designed.
QFont FormFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

template <class TControl>
TControl* Place(TControl* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// Texts from the user reach the output byte for byte, in the system's own encoding.
std::string TextBytes(const QString& text) { return text.toLocal8Bit().toStdString(); }
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(vantris::ProgramTitle));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(FormFont());

    Button1 = Place(new QPushButton(QStringLiteral("Open BSP file"), this), "Button1", 160, 40, 153, 25);
    Button2 = Place(new QPushButton(QStringLiteral("Save OBJ file"), this), "Button2", 160, 72, 153, 25);
    OpenDialog1 = new vantris::ui::TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->Filter = QStringLiteral("THPS3 BSP File (*.bsp)|*.bsp");
    SaveDialog1 = new vantris::ui::TSaveDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->Filter = QStringLiteral("OBJ model (*.obj)|*.obj");

    Edit1 = Place(new QLineEdit(QStringLiteral("(none)"), this), "Edit1", 8, 8, 305, 21);
    Edit1->setEnabled(false);
    Button3 = Place(new QPushButton(QStringLiteral("About..."), this), "Button3", 160, 104, 153, 25);
    CheckBox1 =
        Place(new QCheckBox(QStringLiteral("BSP have normals data"), this), "CheckBox1", 8, 88, 145, 17);
    CheckBox2 =
        Place(new QCheckBox(QStringLiteral("BSP have extraUV data"), this), "CheckBox2", 8, 112, 145, 17);
    CheckBox3 = Place(new QCheckBox(QStringLiteral("Split by materials"), this), "CheckBox3", 8, 40, 145, 17);
    CheckBox4 =
        Place(new QCheckBox(QStringLiteral("Add smoothing groups"), this), "CheckBox4", 8, 64, 145, 17);
    CheckBox4->setChecked(true);

    ProgressBar1 = Place(new QProgressBar(this), "ProgressBar1", 8, 144, 305, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);

    cbb1 = Place(new QComboBox(this), "cbb1", 8, 168, 145, 21);
    cbb1->setEditable(true);
    // Typed text is used as it stands and never joins the list.
    cbb1->setInsertPolicy(QComboBox::NoInsert);
    cbb1->addItems({QStringLiteral(".bmp"), QStringLiteral(".png"), QStringLiteral(".tga")});
    cbb1->setCurrentIndex(1);

    QWidget* const tabOrder[] = {Button1,   Button2,   Edit1,     Button3,      CheckBox1,
                                 CheckBox2, CheckBox3, CheckBox4, ProgressBar1, cbb1};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    vantris::ui::BindClick(Button1, this, &TForm1::Button1Click);
    vantris::ui::BindClick(Button2, this, &TForm1::Button2Click);
    vantris::ui::BindClick(Button3, this, &TForm1::Button3Click);

    vantris::ui::CentreOnDesktop(*this);
}

void TForm1::Button2Click() {
    if (SourcePath.isEmpty()) {
        ShowMessage(QStringLiteral("No file selected. Select a file first!"));
        return;
    }
    if (!SaveDialog1->Execute()) {
        ShowMessage(QStringLiteral("Do something, cat!"));
        return;
    }

    QWidget* const runControls[] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4, Button1, Button2, Button3};
    const auto setRunControlsEnabled = [&runControls](bool enabled) {
        for (QWidget* control : runControls) control->setEnabled(enabled);
    };

    vantris::TConversionOptions options;
    options.Reading.Normals = CheckBox1->isChecked();
    options.Reading.ExtraUV = CheckBox2->isChecked();
    options.SplitByMaterials = CheckBox3->isChecked();
    options.SmoothingGroups = CheckBox4->isChecked();
    options.TextureExtension = [this] { return TextBytes(cbb1->currentText()); };
    options.Reading.LeafTypes = vantris::ui::ProgramLeafTypes();

    vantris::TConversionHooks hooks;
    hooks.RunStarted = [&setRunControlsEnabled] { setRunControlsEnabled(false); };
    hooks.ProcessPendingEvents = [] { Application().ProcessMessages(); };
    hooks.ReportProgress = [this](int percentage) { ProgressBar1->setValue(percentage); };
    // Closing the window hides it. The run then ends at the next chunk boundary, and the program
    // with it, rather than converting on behind a window that is gone.
    const bool shownAtStart = isVisible();
    hooks.StopRequested = [this, shownAtStart] { return shownAtStart && !isVisible(); };

    vantris::TRunOutcome outcome = vantris::TRunOutcome::Completed;
    try {
        outcome =
            vantris::ConvertFile(PathBytes(SourcePath), PathBytes(SaveDialog1->FileName), options, hooks);
    } catch (...) {
        // The error box is the application's, as for any command; once it is closed the switches
        // come back, so the user can correct them and convert again.
        Application().HandleException(std::current_exception());
        setRunControlsEnabled(true);
        return;
    }
    if (outcome == vantris::TRunOutcome::Completed) ShowMessage(QStringLiteral("OBJ file saved."));
    setRunControlsEnabled(true);
}

void TForm1::Button1Click() {
    if (!OpenDialog1->Execute()) return;
    SourcePath = OpenDialog1->FileName;
    Edit1->setText(SourcePath);
    ProgressBar1->setValue(0);
}

void TForm1::Button3Click() {
    ShowMessage(QString::fromLatin1(vantris::AuthorYear) + QStringLiteral(", ") +
                QString::fromLatin1(vantris::AuthorName) + u'.' + u'\r' +
                QString::fromLatin1(vantris::AuthorWebAddress));
}
