// The main window driven as a user drives it; a scripted user answers its dialogs and boxes.
// Built twice: once as Vantris, once with VANTRIS_CLASSIC as VantrisClassic.
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <utility>

#include "Conversion.h"
#include "FormDescription.h"
#include "LevelGenerator.h"
#include "ProgramIdentity.h"
#include "UiTestSupport.h"
#include "MainWindow.h"

using namespace vantris;
using namespace vantris::uitest;
using vantris::levelgen::TStreamBuilder;

namespace {

#ifdef VANTRIS_CLASSIC
// The tests branch on this constant with ordinary ifs and conditional expressions, so both arms
// are compiled in both builds. A change to one program's expectations that does not compile shows
// up whichever of the two is built.
constexpr bool BuiltAsClassic = true;
#else
constexpr bool BuiltAsClassic = false;
#endif

// The order matters: the logs of a run are compared entry by entry, so this is the order in which
// a run must switch the controls, both off and on again. It is not the order of the form's
// children, where Button1 comes first and the check boxes come after the buttons.
const QStringList RunControls = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
                                 "Button1",   "Button2",   "Button3"};

// Gives the log entries of one complete switch: "off" becomes "CheckBox1 off", "CheckBox2 off" and
// so on to "Button3 off". The words must be the ones TEnabledLog writes, "on" and "off", with one
// blank before them.
QStringList RunControlsSwitched(const char* state) {
    QStringList entries;
    for (const QString& name : RunControls) entries << name + u' ' + QLatin1String(state);
    return entries;
}

// Every enabled-state change of the watched controls, in the order it happened.
class TEnabledLog : public QObject {
public:
    // Public because the tests append their own lines for message boxes here. One list then shows
    // whether a box came before or after a control was switched.
    QStringList Entries;
    // Called after the entry has been added, while the control is still inside its change of
    // state. It may stay empty.
    std::function<void(QWidget*)> OnChange;

    // Takes direct children only, so the line edit inside the combo box adds no entries of its own
    // when the combo changes. Call it after the steps whose changes should not count. Qt drops the
    // filter by itself when the log is destroyed before the form.
    void Watch(const TMainWindow& form) {
        for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            control->installEventFilter(this);
    }

protected:
    // Qt sends EnabledChange at once from within setEnabled, after the state has changed. So
    // isEnabled() already gives the new state, and the entries come in the order of the calls.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) {
            // The cast needs no check, because Watch installs the filter on widgets alone.
            auto* control = static_cast<QWidget*>(watched);
            Entries << control->objectName() +
                           (control->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
            if (OnChange) OnChange(control);
        }
        // The log only listens: true would keep the event from the control, which could then miss
        // its own change of look.
        return false;
    }
};

// The direct child of the form that holds `widget` (a combo box's line edit belongs to the combo).
QWidget* ControlOf(const TMainWindow& form, QWidget* widget) {
    while (widget && widget->parentWidget() != &form) widget = widget->parentWidget();
    // Null when `widget` is null, is the form itself or lies outside the form, since the walk then
    // runs off the top of the parent chain. For the line edit in cbb1 the first step goes to the
    // combo, whose parent is the form, and the walk stops there.
    return widget;
}

// The OBJ header block; the save dialog gives a full path, and the mtllib line holds only the
// library's bare name, so the model finds it wherever the pair of files is moved.
QString HeaderBlock(const QString& objPath) {
    // `objPath` must already carry its final extension: "/tmp/a/level.obj" gives "level.obj.mtl",
    // while "/tmp/a/level" would give "level.mtl", which is not the library a run writes.
    const QString library = QFileInfo(objPath).fileName() + ".mtl";
    return QStringLiteral("# Model created using %1 by %2\r\n# %3\r\n\r\nmtllib %4\r\n")
        .arg(QLatin1String(ProgramTitle), QLatin1String(AuthorName), QLatin1String(AuthorWebAddress),
             library);
}

// The last percentage of a run over `bytes` that ends with a chunk of 12 bytes, never read.
int LastPercentage(const std::string& bytes) { return ProgressPercentage(bytes.size() - 12, bytes.size()); }

// Gives the texture file names in the order of the library, duplicates included, so a test can
// tell both which materials were written and with which extension.
QStringList TextureMaps(const QByteArray& mtl) {
    QStringList maps;
    // The library's lines end in CR LF. Splitting at LF leaves the CR at the end, so "map_Kd
    // alpha.png\r" loses its first 7 characters and its last one and gives "alpha.png". A line
    // that ended in a bare LF would lose a character of its name.
    for (const QByteArray& line : mtl.split('\n'))
        if (line.startsWith("map_Kd ")) maps << QString::fromUtf8(line.mid(7).chopped(1));
    return maps;
}

// Four materials; a long leaf between the second and the third moves the progress past half.
std::string TwoByTwoMaterials() {
    TStreamBuilder builder;
    builder.Chunk(ChunkMaterialList, [](TStreamBuilder& list) {
        fixture::TexturedMaterial(list, "alpha");
        fixture::TexturedMaterial(list, "beta");
        // Progress goes by the position in the file, so these bytes separate the materials on the
        // bar: the first two are handled while it is below 50, the last two when it is past it.
        // The extension test acts at that crossing, and a much shorter filler would blur which
        // entries come before it.
        fixture::Filler(list, 20000);
        fixture::TexturedMaterial(list, "gamma");
        fixture::TexturedMaterial(list, "delta");
    });
    return builder.Str();
}

// A generated world of a few sectors and five materials; `version` as the generator takes it
// ("game", "3.7"). Unless every material is textured, the fifth has no texture, and the window
// programs write no faces for it.
std::string GeneratedWorld(bool normals, const char* version, levelgen::TWorldSummary& summary,
                           bool everyMaterialTextured = true) {
    levelgen::TWorldOptions options;
    // A fixed seed gives the same world at each run, so a row that falls short of its level does
    // so every time and a failure can be repeated.
    options.Seed = 7;
    options.Sectors = 4;
    options.MaxVertices = 60;
    // The advice expected for an untextured material quotes this number ("1 of the level's 5
    // materials"), so the two have to change together.
    options.Materials = 5;
    options.EveryMaterialTextured = everyMaterialTextured;
    // A version name the generator does not know is a mistake in the test's own table, so the
    // program is aborted rather than a row reported as failed.
    if (!levelgen::ApplyRenderWareVersion(options, version)) qFatal("no RenderWare version %s", version);
    options.Layout.Normals = normals;
    std::string bytes;
    // The generator hands the file over in pieces, which are joined here in the order they come.
    // What it returns holds the level's true totals, and the tests set those against the counts in
    // the written model.
    summary = levelgen::GenerateWorld(options, [&bytes](std::span<const std::uint8_t> piece) {
        bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    return bytes;
}

// Two triangle sectors with a plugin chunk 0x129 of eight bytes between them: Vantris skips it,
// VantrisClassic enters it and reads its next header four bytes into the second sector's.
std::string SectorsAroundPlugin129() {
    return fixture::World({"alpha"}, [](TStreamBuilder& world) {
        fixture::TriangleSector(world, {}, 0);
        // A chunk header is 12 bytes long. A reader that enters this chunk takes the 8 zeros and
        // the first 4 bytes of the following sector as one header, of type 0 and size 0, and so
        // goes on 4 bytes into that sector's header. Another number of zeros would shift that
        // place.
        world.Chunk(ChunkPlugin129, [](TStreamBuilder& body) { body.Zeros(8); });
        fixture::TriangleSector(world, {}, 5);
    });
}

// Vertex lines and distinct face lines of an OBJ text: the vertices and triangles it holds.
std::pair<qsizetype, qsizetype> ModelCounts(const QByteArray& obj) {
    qsizetype vertices = 0;
    // A set, so that a triangle written twice with the same line counts once: "f 1/1 2/2 3/3" on
    // two lines is one face. Vertex lines are counted as they come, because two vertices of a
    // level may share a position.
    QSet<QByteArray> faces;
    for (const QByteArray& line : obj.split('\n')) {
        // The blank after the letter keeps out "vt " and "vn " lines, which hold texture
        // coordinates and normals.
        if (line.startsWith("v ")) ++vertices;
        if (line.startsWith("f ")) faces.insert(line);
    }
    return {vertices, faces.size()};
}

}  // namespace

// Qt Test calls the private slots in the order they are declared, with init before each test
// function and each row of its data; a slot ending in _data supplies the rows for the slot of the
// same name. Tests that need answers create the scripted user before the window, so the window is
// destroyed first. Moving a slot changes the order of the run, which matters for the last one.
class TFormTest : public QObject {
    Q_OBJECT

private:
    // Replaced by init, and the old directory is deleted with its files at that moment. No row
    // sees what an earlier one wrote, so the tests can reuse names such as "level.bsp".
    std::unique_ptr<QTemporaryDir> Folder;

    QString PathIn(const QString& name) const { return Folder->filePath(name); }

    // Writes a fixture and returns its full path, ready to be given as an answer to the open
    // dialog. QVERIFY leaves a function with a bare return, which does not suit one that returns a
    // value, hence qFatal.
    QString Source(const QString& name, const std::string& bytes) {
        const QString path = PathIn(name);
        if (!WriteAll(path, bytes)) qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }

    // The answer must be queued before the click: click() does not return until the dialog it
    // opens has been answered. nullopt stands for a cancelled dialog.
    static void Choose(TMainWindow& form, TScriptedUser& user, const std::optional<QString>& source) {
        user.FileAnswers.push_back(source);
        form.ChooseSourceButton->click();
    }

    // Returns when the run is over and its boxes are closed, so the tests can read the files on
    // the next line. A source must have been chosen before; without one no save dialog opens, and
    // the queued answer would be left for a later dialog.
    static void Convert(TMainWindow& form, TScriptedUser& user, const std::optional<QString>& target) {
        user.FileAnswers.push_back(target);
        form.ConvertButton->click();
    }

    // Sorted by name, without directories and hidden files. The expected lists must be written in
    // that order.
    QStringList FilesInFolder() const { return QDir(Folder->path()).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase() {
        // QTEST_MAIN creates the QApplication itself, so the program's own setup is done here,
        // once, before the first window exists.
        ui::Application().Initialize();
        ui::Application().SetTitle(QString::fromLatin1(ProgramTitle));
    }

    void init() {
        Folder = std::make_unique<QTemporaryDir>();
        // When this fails, Qt Test does not run the test function, so no test goes on with a
        // directory that does not exist.
        QVERIFY(Folder->isValid());
    }

    void startStateOfEachControl_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // Three values in one column: 0 and 1 are the states of a check box, and -1 marks a
        // control of another kind.
        QTest::addColumn<int>("checked");  // -1: not a check box

        // Each row of the table the form is built from, as the Win32 test takes it too.
        for (const ui::TControlDescription& row : ui::FormControls)
            QTest::addRow("%s", row.Name)
                << QString::fromLatin1(row.Name) << QRect(row.Left, row.Top, row.Width, row.Height)
                << QString::fromLatin1(row.Caption) << row.Enabled
                << (row.Kind == ui::TControlKind::CheckBox ? int{row.Checked} : -1);
    }

    void startStateOfEachControl() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(int, checked);

        TMainWindow form;
        auto* control = form.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->isEnabled(), enabled);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QCOMPARE(button->text(), text);
            // For a push button `checked` is -1, so this expects it to be unchecked, as it does
            // for 0.
            QCOMPARE(button->isChecked(), checked == 1);
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            QCOMPARE(edit->text(), text);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            QCOMPARE(combo->currentText(), text);
        } else {
            // What is neither a button, an edit nor a combo box has to be the progress bar. A new
            // kind of control in the table fails here until it gets a branch of its own.
            auto* progress = qobject_cast<QProgressBar*>(control);
            QVERIFY(progress);
            QVERIFY(!progress->isTextVisible());
        }
        // Compares both ways: a row that calls itself a check box must be one, and a row with -1
        // must not be.
        QCOMPARE(checked != -1, qobject_cast<QCheckBox*>(control) != nullptr);
    }

    // The Win32 window is built from the same table; both forms are held against it.
    void formMatchesTheTableTheWin32FormIsBuiltFrom() {
        TMainWindow form;
        // Qt lists children in the order they were created, which is also the order the tab key
        // follows unless it is set otherwise.
        const QObjectList children = form.children();
        QCOMPARE(form.size(), QSize(ui::FormClientWidth, ui::FormClientHeight));
        // Starts at -1 so that the first child, at position 0, passes. A control missing from the
        // list would get -1 from indexOf and fail, as -1 is not greater than `previous`.
        int previous = -1;
        for (const ui::TControlDescription& expected : ui::FormControls) {
            auto* control =
                form.findChild<QWidget*>(QString::fromLatin1(expected.Name), Qt::FindDirectChildrenOnly);
            QVERIFY2(control, expected.Name);
            QCOMPARE(control->geometry(),
                     QRect(expected.Left, expected.Top, expected.Width, expected.Height));
            QCOMPARE(control->isEnabled(), expected.Enabled);
            const int position = static_cast<int>(children.indexOf(control));
            // Positions need to grow but not by one: the form has other children between the
            // controls, such as the two dialogs after Button2.
            QVERIFY2(position > previous, expected.Name);  // in the table's order
            previous = position;
            // Stays empty for the progress bar, so the table must give that control an empty
            // caption.
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                text = button->text();
                QCOMPARE(button->isChecked(), expected.Checked);
            } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                text = edit->text();
            } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
                text = combo->currentText();
            }
            QCOMPARE(text, QString::fromLatin1(expected.Caption));
        }
    }

    void componentsInTheirOrderUnderTheirNames() {
        TMainWindow form;
        QStringList names;
        // Children without a name are left out, so unnamed helper objects do not disturb the list,
        // while a named one that is missing here makes the test fail.
        for (QObject* child : form.children())
            if (!child->objectName().isEmpty()) names << child->objectName();
        const std::pair<const char*, QObject*> members[] = {{"Button1", form.ChooseSourceButton},
                                                            {"Button2", form.ConvertButton},
                                                            {"OpenDialog1", form.OpenDialog},
                                                            {"SaveDialog1", form.SaveDialog},
                                                            {"Edit1", form.SourceBox},
                                                            {"Button3", form.AboutButton},
                                                            {"CheckBox1", form.NormalsBox},
                                                            {"CheckBox2", form.ExtraUVBox},
                                                            {"CheckBox3", form.SplitBox},
                                                            {"CheckBox4", form.SmoothingBox},
                                                            {"ProgressBar1", form.Progress},
                                                            {"cbb1", form.ExtensionBox}};
        QStringList expected;
        for (const auto& [name, member] : members) expected << name;
        QCOMPARE(names, expected);
        // The names alone could be right on the wrong objects; this ties each name to the member
        // the other tests use.
        for (const auto& [name, member] : members) QCOMPARE(form.findChild<QObject*>(name), member);
    }

    void windowFrameCaptionAndFont() {
        TMainWindow form;
        QCOMPARE(form.windowTitle(), QString::fromLatin1(ProgramTitle));
        QCOMPARE(form.size(), QSize(ui::FormClientWidth, ui::FormClientHeight));
        QCOMPARE(form.minimumSize(), QSize(ui::FormClientWidth, ui::FormClientHeight));
        // Minimum and maximum equal to the size itself are what keep the user from resizing the
        // window.
        QCOMPARE(form.maximumSize(), QSize(ui::FormClientWidth, ui::FormClientHeight));
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(form.isWindow());
        // With this flag Qt takes the title bar's parts from the hints that are given instead of
        // adding its defaults, so the absence of the two buttons checked below means something.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

        const QFont font = form.font();
        // value(0) gives an empty string for an empty list, so a font without families fails the
        // comparison instead of reading past the end.
        QCOMPARE(font.families().value(0), QStringLiteral("Tahoma"));
        // pixelSize() is -1 for a font set in points, so this also shows that the size is given in
        // pixels and does not grow with the screen's resolution.
        QCOMPARE(font.pixelSize(), 11);
        QVERIFY(!font.bold());
        QVERIFY(!font.italic());
        QVERIFY(!font.underline());
        QCOMPARE(font.styleHint(), QFont::SansSerif);
        for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QCOMPARE(control->font().pixelSize(), 11);
    }

    void captionsFitTheirControls_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"Button1", "Button2", "Button3", "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"})
            QTest::addRow("%s", name) << QString::fromLatin1(name);
    }

    void captionsFitTheirControls() {
        QFETCH(QString, name);
        TMainWindow form;
        // QFontInfo tells the font that is really used, QFont the one that was asked for. When the
        // system puts in another family, its widths say nothing about the captions, so the row is
        // skipped rather than failed.
        const QString family = QFontInfo(form.font()).family();
        if (!form.font().families().contains(family))
            QSKIP(qPrintable("none of the window's fonts is installed; the fallback is " + family));
        auto* control = form.findChild<QWidget*>(name);
        QVERIFY(control->sizeHint().width() <= control->width());
    }

    void centredOnTheDesktop() {
        TMainWindow form;
        form.show();
        // The virtual geometry spans all screens that form one desktop. With two screens side by
        // side the window's centre is therefore expected where they meet, not in the middle of one
        // of them.
        const QPoint desktopCentre = form.screen()->virtualGeometry().center();
        const QPoint formCentre = form.frameGeometry().center();
        // The distance is the sum of both axes. Each centre is rounded to whole pixels, so being
        // one off across and one off down gives 2 and still passes; the long message gives the
        // numbers needed when a window manager places the window elsewhere.
        QVERIFY2(
            (desktopCentre - formCentre).manhattanLength() <= 2,
            qPrintable(QStringLiteral("window centre %1,%2 frame %3,%4 %5x%6 geometry %7,%8 desktop %9,%10")
                           .arg(formCentre.x())
                           .arg(formCentre.y())
                           .arg(form.frameGeometry().x())
                           .arg(form.frameGeometry().y())
                           .arg(form.frameGeometry().width())
                           .arg(form.frameGeometry().height())
                           .arg(form.geometry().x())
                           .arg(form.geometry().y())
                           .arg(desktopCentre.x())
                           .arg(desktopCentre.y())));
    }

    void noButtonIsDefaultAndNoCaptionHasAnAccessKey() {
        TMainWindow form;
        for (QPushButton* button : form.findChildren<QPushButton*>()) {
            QVERIFY(!button->isDefault());
            // An autoDefault button would become the default one in a dialog as soon as it got the
            // focus, so both properties are checked.
            QVERIFY(!button->autoDefault());
        }
        for (QAbstractButton* button : form.findChildren<QAbstractButton*>())
            QVERIFY(!button->text().contains(u'&'));
    }

    void progressBarAndExtensionBox() {
        TMainWindow form;
        QCOMPARE(form.Progress->minimum(), 0);
        QCOMPARE(form.Progress->maximum(), 100);
        QCOMPARE(form.Progress->value(), 0);
        QCOMPARE(form.Progress->orientation(), Qt::Horizontal);
        QCOMPARE(form.Progress->focusPolicy(), Qt::NoFocus);
        QVERIFY(form.ExtensionBox->isEditable());
        QCOMPARE(form.ExtensionBox->count(), 3);
        QCOMPARE(form.ExtensionBox->itemText(0), QStringLiteral(".bmp"));
        QCOMPARE(form.ExtensionBox->itemText(1), QStringLiteral(".png"));
        QCOMPARE(form.ExtensionBox->itemText(2), QStringLiteral(".tga"));
        // Index 1 is ".png". Tests that leave the box alone rely on it when they expect names such
        // as "alpha.png".
        QCOMPARE(form.ExtensionBox->currentIndex(), 1);
        QCOMPARE(form.ExtensionBox->insertPolicy(), QComboBox::NoInsert);
        QVERIFY(!form.SourceBox->isEnabled());
        QCOMPARE(form.SourceBox->focusPolicy() == Qt::NoFocus || !form.SourceBox->isEnabled(), true);
    }

    void typingInTheExtensionBoxCompletesFromItsItems() {
        TMainWindow form;
        form.show();
        form.activateWindow();
        // setFocus gives the keyboard focus only in an active window, and the completion below
        // depends on that focus.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.ExtensionBox->setFocus();
        form.ExtensionBox->lineEdit()->clear();
        QTest::keyClicks(form.ExtensionBox->lineEdit(), ".t");
        // Two typed characters are enough, because ".tga" is the one item that starts with ".t";
        // the completer fills in the rest.
        QCOMPARE(form.ExtensionBox->currentText(), QStringLiteral(".tga"));
        // A text that no item starts with stays as typed and does not join the list.
        form.ExtensionBox->lineEdit()->clear();
        QTest::keyClicks(form.ExtensionBox->lineEdit(), ".dds");
        // Return is the key that would add a typed text to an editable combo box under other
        // insert policies. With NoInsert the count stays at 3.
        QTest::keyClick(form.ExtensionBox->lineEdit(), Qt::Key_Return);
        QCOMPARE(form.ExtensionBox->currentText(), QStringLiteral(".dds"));
        QCOMPARE(form.ExtensionBox->count(), 3);
    }

    void tabOrderSkipsTheEditAndTheProgressBar() {
        TMainWindow form;
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(ControlOf(form, QApplication::focusWidget()), form.ChooseSourceButton);

        QStringList visited;
        // Eight controls take the focus, and the ninth step shows that the tab key then goes back
        // to the first.
        for (int step = 0; step < 9; ++step) {
            // In the combo box the focus may lie on its inner line edit, which is not a child of
            // the form, so the name is taken from the control around it.
            QWidget* focused = ControlOf(form, QApplication::focusWidget());
            QVERIFY(focused);
            visited << focused->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, QStringList({"Button1", "Button2", "Button3", "CheckBox1", "CheckBox2", "CheckBox3",
                                       "CheckBox4", "cbb1", "Button1"}));
    }

    void theLookFollowsTheManifest() {
        // The classic build carries no manifest and gets the "windows" style; the other carries
        // one and gets "fusion". The two comparisons belong together: a build with the manifest
        // but the old look fails the second.
        QCOMPARE(ui::ProgramCarriesManifest(), !BuiltAsClassic);
        QCOMPARE(QApplication::style()->name(),
                 BuiltAsClassic ? QStringLiteral("windows") : QStringLiteral("fusion"));
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    }

    void saveBeforeAnySourceAsksToSelectOne() {
        TScriptedUser user;
        TMainWindow form;
        form.ConvertButton->click();
        QCOMPARE(user.MessageTexts(), QStringList{"No file selected. Select a file first!"});
        // The message takes the place of the save dialog, so the user is not asked for a target
        // that could not be used.
        QVERIFY(user.FileDialogs.empty());
        const TMessageSeen& box = user.Messages.front();
        QCOMPARE(box.Caption, QString::fromLatin1(ProgramTitle));
        QCOMPARE(box.Icon, ui::TMessageIcon::None);
        QVERIFY(!box.IconShown);
        QCOMPARE(box.PushButtons, 1);
        QCOMPARE(box.OkText, QStringLiteral("OK"));
        QVERIFY(box.OkIsDefault);
        QVERIFY(FilesInFolder().isEmpty());
    }

    void theOpenDialog() {
        TScriptedUser user;
        TMainWindow form;
        // The file is not created. The dialog lets the user pick any name, and whether a source
        // exists is found out only when a run starts.
        const QString first = PathIn("first.bsp");
        Choose(form, user, first);
        // Cancelled on purpose: the second dialog is opened just to see which name it starts with.
        Choose(form, user, std::nullopt);
        QCOMPARE(user.FileDialogs.size(), std::size_t{2});
        const TFileDialogSeen& dialog = user.FileDialogs.front();
        QCOMPARE(dialog.Mode, QFileDialog::AcceptOpen);
        QCOMPARE(dialog.FileMode, QFileDialog::AnyFile);
        QCOMPARE(dialog.NameFilters, QStringList{"THPS3 BSP File (*.bsp)"});
        QCOMPARE(dialog.SelectedNameFilter, QStringLiteral("THPS3 BSP File (*.bsp)"));
        QCOMPARE(dialog.DefaultSuffix, QString());
        // Nothing chosen yet: the dialog names a folder, no file.
        QVERIFY(QFileInfo(dialog.InitialSelection.value(0)).isDir());
        // The second time it opens with the name chosen the first time.
        QCOMPARE(user.FileDialogs.back().InitialSelection, QStringList{first});
    }

    void theSaveDialogReplacesAnExistingFileWithoutAsking() {
        TScriptedUser user;
        TMainWindow form;
        Choose(form, user, Source("level.bsp", fixture::World({"alpha"}, {})));
        const QString target = PathIn("out.obj");
        QVERIFY(WriteAll(target, "an older model\n"));
        Convert(form, user, target);

        const TFileDialogSeen& dialog = user.FileDialogs.back();
        QCOMPARE(dialog.Mode, QFileDialog::AcceptSave);
        QCOMPARE(dialog.FileMode, QFileDialog::AnyFile);
        QCOMPARE(dialog.NameFilters, QStringList{"OBJ model (*.obj)"});
        QCOMPARE(dialog.DefaultSuffix, QString());
        // Neither the dialog nor the program asks before replacing: the one message of this run is
        // the one that reports success.
        QVERIFY(!dialog.ConfirmsOverwrite);
        QCOMPARE(user.MessageTexts(), QStringList{"OBJ file saved."});
        // The text starts with the new header, so the older content was replaced and not added to.
        QVERIFY(ReadAll(target).startsWith(HeaderBlock(target).toLatin1()));
    }

    void theTargetIsPassedAsChosen_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("objName");
        // The save dialog has no default suffix, so the extension comes from the program. It adds
        // ".obj" unless the name already ends in exactly that, in lower case, which is why
        // "LEVEL.OBJ" becomes "LEVEL.OBJ.obj".
        QTest::addRow("no extension") << "level"
                                      << "level.obj";
        QTest::addRow("ends in .obj") << "level.obj"
                                      << "level.obj";
        QTest::addRow("ends in .OBJ") << "LEVEL.OBJ"
                                      << "LEVEL.OBJ.obj";
        QTest::addRow("another extension") << "level.txt"
                                           << "level.txt.obj";
    }

    void theTargetIsPassedAsChosen() {
        QFETCH(QString, chosen);
        QFETCH(QString, objName);
        TScriptedUser user;
        TMainWindow form;
        Choose(form, user, Source("source.bsp", fixture::World({"alpha"}, {})));
        Convert(form, user, PathIn(chosen));
        // The list is sorted, so this order holds only while the chosen names come before
        // "source.bsp". A new row with a name after it needs another expectation.
        QCOMPARE(FilesInFolder(), QStringList({objName, objName + ".mtl", "source.bsp"}));
    }

    void cancellingTheSaveDialogChangesNothing() {
        TScriptedUser user;
        TMainWindow form;
        const QString source = Source("level.bsp", fixture::World({"alpha"}, {}));
        Choose(form, user, source);
        // A value other than 0 is set by hand so that a reset of the bar by the cancelled dialog
        // would show.
        form.Progress->setValue(42);
        TEnabledLog log;
        log.Watch(form);
        Convert(form, user, std::nullopt);
        // The text is compared as it stands; it is what the program says when the save dialog is
        // cancelled.
        QCOMPARE(user.MessageTexts(), QStringList{"Do something, cat!"});
        QCOMPARE(user.Messages.front().Caption, QString::fromLatin1(ProgramTitle));
        QCOMPARE(FilesInFolder(), QStringList{"level.bsp"});
        QVERIFY(log.Entries.isEmpty());
        QCOMPARE(form.SourceBox->text(), source);
        QCOMPARE(form.Progress->value(), 42);
    }

    void aSourceStaysChosenUntilAnotherIsChosen() {
        TScriptedUser user;
        TMainWindow form;
        // The two levels differ in their texture name, so the library written by a run tells which
        // source it read.
        const QString first = Source("first.bsp", fixture::World({"first"}, {}));
        const QString second = Source("second.bsp", fixture::World({"second"}, {}));
        Choose(form, user, first);
        QCOMPARE(form.SourceBox->text(), first);
        QVERIFY(!form.SourceBox->isEnabled());
        Convert(form, user, PathIn("one"));
        const int afterRun = form.Progress->value();
        QVERIFY(afterRun > 0);

        // A cancelled choice keeps the source, its path in the edit and the progress.
        Choose(form, user, std::nullopt);
        QCOMPARE(form.SourceBox->text(), first);
        QCOMPARE(form.Progress->value(), afterRun);
        Convert(form, user, PathIn("two"));
        QCOMPARE(TextureMaps(ReadAll(PathIn("two.obj.mtl"))), QStringList{"first.png"});

        // A new choice right after a run shows its path and sets the progress back to 0.
        Choose(form, user, second);
        QCOMPARE(form.SourceBox->text(), second);
        QCOMPARE(form.Progress->value(), 0);
        Convert(form, user, PathIn("three"));
        QCOMPARE(TextureMaps(ReadAll(PathIn("three.obj.mtl"))), QStringList{"second.png"});
        QCOMPARE(user.MessageTexts(), QStringList({"OBJ file saved.", "OBJ file saved.", "OBJ file saved."}));
    }

    void aRunDisablesTheSevenControlsUntilItsMessageIsClosed() {
        TScriptedUser user;
        TMainWindow form;
        const std::string level = fixture::World({"alpha", "beta"}, [](TStreamBuilder& world) {
            fixture::TriangleSector(world, {}, 0);
            fixture::Filler(world, 4000);
            fixture::TriangleSector(world, {}, 10);
        });
        Choose(form, user, Source("level.bsp", level));
        TEnabledLog log;
        log.Watch(form);
        // Puts the box into the same list as the control changes, at the moment it is on the
        // screen, so the comparison below shows that the controls come back only after it is
        // closed.
        user.WhileBoxIsUp = [&log](const TMessageSeen& box) { log.Entries << "box: " + box.Text; };
        QList<int> progress;
        QStringList duringRun;
        // valueChanged is emitted from inside the run, and only when the number differs from the
        // last one. The lambda therefore looks at the controls in the middle of the work, once for
        // each new percentage.
        connect(form.Progress, &QProgressBar::valueChanged, &form, [&](int value) {
            progress << value;
            for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (control->isEnabled()) duringRun << control->objectName();
        });

        Convert(form, user, PathIn("level"));

        QCOMPARE(log.Entries, RunControlsSwitched("off") + QStringList{"box: OBJ file saved."} +
                                  RunControlsSwitched("on"));
        QVERIFY2(progress.size() >= 3, "the progress bar should move during the run");
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // The bar is not filled up at the end of a run. It stops at the percentage of the last
        // chunk's start, 12 bytes before the end of the file.
        QCOMPARE(progress.back(), LastPercentage(level));
        QCOMPARE(duringRun.count("cbb1"), progress.size());
        // With the two counts around it this proves that no other control was enabled at any
        // change: three changes must give three times "cbb1", three times "ProgressBar1" and six
        // entries in total. The edit is missing because it is disabled from the start.
        QCOMPARE(duringRun.size(), progress.size() + progress.size());  // ExtensionBox and Progress only
        QCOMPARE(duringRun.count("ProgressBar1"), progress.size());
        const QByteArray obj = ReadAll(PathIn("level.obj"));
        QVERIFY(obj.startsWith(HeaderBlock(PathIn("level.obj")).toLatin1()));
        QVERIFY(obj.contains("# Object number 2"));
        QVERIFY(obj.contains("\r\nf "));
        QCOMPARE(TextureMaps(ReadAll(PathIn("level.obj.mtl"))), QStringList({"alpha.png", "beta.png"}));
    }

    void theSwitchesReachTheRun_data() {
        QTest::addColumn<bool>("normals");
        QTest::addColumn<bool>("extraUV");
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("smoothing");
        QTest::addRow("as at start") << false << false << false << true;
        QTest::addRow("normals") << true << false << false << true;
        QTest::addRow("extra UV") << false << true << false << true;
        QTest::addRow("split, no smoothing") << false << false << true << false;
        QTest::addRow("all four") << true << true << true << true;
    }

    void theSwitchesReachTheRun() {
        QFETCH(bool, normals);
        QFETCH(bool, extraUV);
        QFETCH(bool, split);
        QFETCH(bool, smoothing);
        // The level is built with the layout the switches will claim, so the run reads it without
        // error whichever row is used.
        const fixture::TLayout layout{normals, extraUV};
        const QString source = Source("level.bsp", fixture::World({"alpha"}, [layout](TStreamBuilder& world) {
                                          fixture::TriangleSector(world, layout, 0);
                                          fixture::TriangleSector(world, layout, 5);
                                      }));

        TScriptedUser user;
        TMainWindow form;
        Choose(form, user, source);
        form.NormalsBox->setChecked(normals);
        form.ExtraUVBox->setChecked(extraUV);
        form.SplitBox->setChecked(split);
        form.SmoothingBox->setChecked(smoothing);
        Convert(form, user, PathIn("window"));
        QCOMPARE(user.MessageTexts(), QStringList{"OBJ file saved."});

        // The expected text comes from a second conversion with the same options, called without
        // the window. The test thus checks that the window passes its switches on, not what the
        // converter makes of them.
        TConversionOptions options;
        options.Reading =
            WindowReading(LayoutOf(normals, extraUV),
                          BuiltAsClassic ? TLeafList(VantrisClassicLeafTypes) : TLeafList(VantrisLeafTypes));
        options.SplitByMaterials = split;
        options.SmoothingGroups = smoothing;
        ConvertFile(source.toStdString(), PathIn("direct.obj").toStdString(), options);

        QByteArray expected = ReadAll(PathIn("direct.obj"));
        // The two models differ in one place, the library's name in the header: "direct.obj.mtl"
        // against "window.obj.mtl". The header is exchanged so that the rest can be compared byte
        // for byte.
        expected.replace(HeaderBlock(PathIn("direct.obj")).toUtf8(),
                         HeaderBlock(PathIn("window.obj")).toUtf8());
        QCOMPARE(ReadAll(PathIn("window.obj")), expected);
        QCOMPARE(ReadAll(PathIn("window.obj.mtl")), ReadAll(PathIn("direct.obj.mtl")));
        // The comparison above would also pass if both runs ignored the switch, so its effect is
        // looked up in the text itself.
        QCOMPARE(ReadAll(PathIn("window.obj")).contains("\r\ns 1\r\n"), smoothing);
    }

    void anExtensionPickedDuringARunReachesOnlyLaterEntries() {
        TScriptedUser user;
        TMainWindow form;
        Choose(form, user, Source("level.bsp", TwoByTwoMaterials()));
        // The user picks the next item, ".tga", once the bar has passed half-way: the key press
        // waits in the queue for the run's next turn of the event loop.
        bool picked = false;
        connect(form.Progress, &QProgressBar::valueChanged, &form, [&](int value) {
            // The bar reports several values past 50, and the flag makes sure that one key press
            // is sent, not one for each of them.
            if (value < 50 || picked) return;
            picked = true;
            // Posted rather than sent, so that it is handled when the run next processes events
            // and not inside the bar's signal. Qt owns a posted event and deletes it, hence the
            // plain new.
            QCoreApplication::postEvent(form.ExtensionBox,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        });
        Convert(form, user, PathIn("level"));
        QVERIFY(picked);
        QCOMPARE(form.ExtensionBox->currentText(), QStringLiteral(".tga"));
        // The extension is read anew for each entry as it is written: alpha and beta were done
        // before the key press and keep ".png", gamma and delta follow it.
        QCOMPARE(TextureMaps(ReadAll(PathIn("level.obj.mtl"))),
                 QStringList({"alpha.png", "beta.png", "gamma.tga", "delta.tga"}));
    }

    void aTypedExtensionIsUsedUnchanged_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("map");
        // The extension is put behind the texture name as it is, with no dot added and no blanks
        // removed, so an empty one leaves the bare name.
        QTest::addRow("empty") << "" << QByteArray("alpha");
        QTest::addRow("not in the list") << ".dds" << QByteArray("alpha.dds");
        QTest::addRow("without a dot") << "png" << QByteArray("alphapng");
        QTest::addRow("blanks and capitals") << " .TGA " << QByteArray("alpha .TGA ");
        // The library holds UTF-8, where this letter takes two bytes. In the literal the hex
        // escape ends only because "x" is no hex digit; a letter from a to f in its place would be
        // taken into the number.
        QTest::addRow("beyond ASCII") << QStringLiteral(".t\u00e9x") << QByteArray("alpha.t\xc3\xa9x");
    }

    void aTypedExtensionIsUsedUnchanged() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, map);
        TScriptedUser user;
        TMainWindow form;
        Choose(form, user, Source("level.bsp", fixture::World({"alpha"}, {})));
        form.ExtensionBox->setEditText(typed);
        Convert(form, user, PathIn("level"));
        // The line ends on both sides are part of the search, so blanks at the end count, and the
        // row with the empty extension does not match "alpha.png".
        QVERIFY(ReadAll(PathIn("level.obj.mtl")).contains("\r\nmap_Kd " + map + "\r\n"));
        QCOMPARE(form.ExtensionBox->count(), 3);
    }

    void aMissingSourceShowsTheErrorAndLeavesEveryControlEnabled() {
        TScriptedUser user;
        TMainWindow form;
        const QString missing = PathIn("missing.bsp");
        // Choosing accepts a file that does not exist and shows its path; the error comes with the
        // run.
        Choose(form, user, missing);
        QCOMPARE(form.SourceBox->text(), missing);
        TEnabledLog log;
        log.Watch(form);
        Convert(form, user, PathIn("level"));

        QCOMPARE(user.MessageTexts(), QStringList{"File not found."});
        const TMessageSeen& box = user.Messages.front();
        QCOMPARE(box.Caption, QString::fromLatin1(ProgramTitle));
        QCOMPARE(box.Icon, ui::TMessageIcon::Stop);
        QVERIFY(box.IconShown);
        QCOMPARE(box.PushButtons, 1);
        // The source is opened before the controls are switched off, so a missing file causes no
        // change at all, not even a short one.
        QVERIFY(log.Entries.isEmpty());
        for (const QString& name : RunControls)
            QVERIFY2(form.findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
        // The target files are not created either, so an older model under that name would not
        // have been emptied.
        QVERIFY(FilesInFolder().isEmpty());
        QCOMPARE(form.SourceBox->text(), missing);
    }

    void aRunThatFailsGivesTheControlsBackAfterItsErrorBox() {
        std::string bytes = fixture::World({"alpha"}, {});
        // Keeps "alp" of the name "alpha". The chunk still announces its full length, so the
        // reader runs into the end of the file while it reads the name.
        bytes.resize(bytes.find("alpha") + 3);  // ends inside the texture name
        TScriptedUser user;
        TMainWindow form;
        Choose(form, user, Source("cut.bsp", bytes));
        form.SplitBox->setChecked(true);
        form.ExtensionBox->setEditText(".tga");
        TEnabledLog log;
        log.Watch(form);
        int progressAtError = -1;
        user.WhileBoxIsUp = [&](const TMessageSeen& box) {
            log.Entries << "box: " + box.Text;
            // Remembered while the error box is up, to compare it afterwards: the bar stays where
            // the run stopped and is not set back when the box is closed.
            progressAtError = form.Progress->value();
        };
        Convert(form, user, PathIn("level"));

        QCOMPARE(log.Entries, RunControlsSwitched("off") + QStringList{"box: Read beyond end of file."} +
                                  RunControlsSwitched("on"));
        QCOMPARE(user.Messages.front().Icon, ui::TMessageIcon::Stop);
        QCOMPARE(form.Progress->value(), progressAtError);
        QVERIFY(progressAtError > 0);
        // The switches, the extension and the source are as they were.
        QVERIFY(form.SplitBox->isChecked());
        QVERIFY(form.SmoothingBox->isChecked());
        QCOMPARE(form.ExtensionBox->currentText(), QStringLiteral(".tga"));
        QCOMPARE(form.SourceBox->text(), PathIn("cut.bsp"));
        // The output is not removed after an error. What had been written up to then stays, here
        // the header alone, as no sector was reached.
        QCOMPARE(QString::fromLatin1(ReadAll(PathIn("level.obj"))), HeaderBlock(PathIn("level.obj")));
    }

    // The model holds less than the level: a second box says what was written against what the
    // level holds, and which switches give all of it; a whole model gets no second box.
    void aModelShortOfItsLevelIsToldInASecondBox_data() {
        QTest::addColumn<bool>("normalsWorld");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("everyMaterialTextured");
        QTest::addColumn<bool>("normalsChecked");
        QTest::addColumn<bool>("failed");     // the run ends with the error box
        QTest::addColumn<QString>("advice");  // empty: no second box

        const QString plain = QStringLiteral(
            "The whole level comes with \"BSP have normals data\" unchecked and \"BSP have extraUV data\" "
            "unchecked.");
        const QString normals = QStringLiteral(
            "The whole level comes with \"BSP have normals data\" checked and \"BSP have extraUV data\" "
            "unchecked.");
        const QString none = QStringLiteral("No setting of the switches gives the whole level.");
        // Starts with a blank, like the sentence about untextured materials, because both are
        // joined to a sentence that stands before them.
        const QString cli = QStringLiteral(
            " vantris-cli reads a level by its own structure instead: \"vantris-cli --check\" on this level "
            "tells what it makes of it.");
        const QString untextured = QStringLiteral(
            " No faces are written for a material without a texture, and 1 of the level's 5 materials has "
            "none.");
        QTest::addRow("plain world, switches fit") << false << "game" << true << false << false << "";
        QTest::addRow("normals world, switches fit") << true << "game" << true << true << false << "";
        // Both rows with the wrong switch give a short model, but in different ways: normals left
        // unread end this run with an error, while the plain world read with normals runs to its
        // end and reports success. The second box is needed most there, as nothing else tells the
        // user.
        QTest::addRow("normals world read without normals")
            << true << "game" << true << false << true << normals;
        QTest::addRow("plain world read with normals") << false << "game" << true << true << false << plain;
        // The material word last: the sizes fit, a third of the triangles is found.
        QTest::addRow("3.7 world, no switch fits") << false << "3.7" << true << false << false << none + cli;
        // Three sentences in a fixed order: the switches do not help, the reason, and then the
        // other program.
        QTest::addRow("a material without a texture")
            << false << "game" << false << false << false << none + untextured + cli;
    }

    void aModelShortOfItsLevelIsToldInASecondBox() {
        QFETCH(bool, normalsWorld);
        QFETCH(QString, version);
        QFETCH(bool, everyMaterialTextured);
        QFETCH(bool, normalsChecked);
        QFETCH(bool, failed);
        QFETCH(QString, advice);
        levelgen::TWorldSummary level;
        const QString source = Source(
            "level.bsp",
            GeneratedWorld(normalsWorld, version.toLatin1().constData(), level, everyMaterialTextured));
        TScriptedUser user;
        TMainWindow form;
        Choose(form, user, source);
        form.NormalsBox->setChecked(normalsChecked);
        TEnabledLog log;
        log.Watch(form);
        // Records just that a box was up, without its text, because the error text of the failing
        // row is not part of this test.
        user.WhileBoxIsUp = [&log](const TMessageSeen&) { log.Entries << "box"; };
        Convert(form, user, PathIn("level"));

        const bool warned = !advice.isEmpty();
        // A fitting model gives one box. A short one gives two, whether the first reports success
        // or an error.
        QCOMPARE(user.Messages.size(), std::size_t{warned ? 2u : 1u});
        const TMessageSeen& first = user.Messages.front();
        QCOMPARE(first.Icon, failed ? ui::TMessageIcon::Stop : ui::TMessageIcon::None);
        if (!failed) QCOMPARE(first.Text, QStringLiteral("OBJ file saved."));
        // Both boxes come while the run's controls are still off.
        QCOMPARE(log.Entries, RunControlsSwitched("off") + QStringList(user.Messages.size(), "box") +
                                  RunControlsSwitched("on"));
        QCOMPARE(form.NormalsBox->isChecked(), normalsChecked);  // the window never picks the switches
        if (!warned) return;

        const TMessageSeen& warning = user.Messages.back();
        QCOMPARE(warning.Caption, QString::fromLatin1(ProgramTitle));
        QCOMPARE(warning.Icon, ui::TMessageIcon::Warning);
        QVERIFY(warning.IconShown);
        QCOMPARE(warning.PushButtons, 1);
        // Counted from the file that was written, so the numbers in the box are checked against
        // the real model and not against the program's own counters.
        const auto [vertices, triangles] = ModelCounts(ReadAll(PathIn("level.obj")));
        // Makes sure that the row really is a short one; otherwise a wrong warning about a whole
        // model could pass.
        QVERIFY(triangles < static_cast<qsizetype>(level.Triangles));
        // Each arg() fills the lowest marker left, so the calls must stay in the order of the
        // numbers. The numbers for the level come from the generator's summary.
        QCOMPARE(warning.Text, QStringLiteral("The model does not hold the whole level.\r\n"
                                              "%1%2 vertices and %3 triangles.\r\n"
                                              "The level holds %4 vertices and %5 triangles.\r\n\r\n%6")
                                   .arg(failed ? "Written before the error: " : "Written: ")
                                   .arg(vertices)
                                   .arg(triangles)
                                   .arg(level.Vertices)
                                   .arg(level.Triangles)
                                   .arg(advice));
    }

    void onlyVantrisClassicIsToldThatVantrisReadsTheLevelWhole() {
        TScriptedUser user;
        TMainWindow form;
        Choose(form, user, Source("level.bsp", SectorsAroundPlugin129()));
        Convert(form, user, PathIn("level"));
        if (!BuiltAsClassic) {
            QCOMPARE(user.MessageTexts(), QStringList{"OBJ file saved."});
            // Two sectors with one triangle each: 2 times 3 vertices and 2 faces, so the plugin
            // chunk between them cost nothing.
            QCOMPARE(ModelCounts(ReadAll(PathIn("level.obj"))), std::make_pair(qsizetype{6}, qsizetype{2}));
            return;
        }
        QCOMPARE(user.Messages.size(), std::size_t{2});
        const auto [vertices, triangles] = ModelCounts(ReadAll(PathIn("level.obj")));
        QCOMPARE(user.Messages.back().Icon, ui::TMessageIcon::Warning);
        // Only the end of the text is fixed here, since the counts before it depend on how far the
        // shifted reading gets.
        QVERIFY2(user.Messages.back().Text.endsWith(QStringLiteral(
                     "The level holds 6 vertices and 2 triangles.\r\n\r\n"
                     "No setting of the switches gives the whole level here; Vantris gives it with "
                     "\"BSP have normals data\" unchecked and \"BSP have extraUV data\" unchecked.")),
                 qPrintable(user.Messages.back().Text));
        // "triangle" without its s fits both "1 triangle" and "2 triangles", so the test need not
        // know how many were written.
        QVERIFY(user.Messages.back().Text.contains(
            QStringLiteral("%1 vertices and %2 triangle").arg(vertices).arg(triangles)));
    }

    void theAboutMessage() {
        TScriptedUser user;
        TMainWindow form;
        form.AboutButton->click();
        QCOMPARE(user.Messages.size(), std::size_t{1});
        const TMessageSeen& box = user.Messages.front();
        QCOMPARE(box.Caption, QString::fromLatin1(ProgramTitle));
        QCOMPARE(box.Icon, ui::TMessageIcon::None);
        QCOMPARE(box.Text, QStringLiteral("%1, %2.\r%3")
                               .arg(QLatin1String(AuthorYear), QLatin1String(AuthorName),
                                    QLatin1String(AuthorWebAddress)));
        // Exactly one CR also means that the split below gives two parts, so lines[1] exists.
        QCOMPARE(box.Text.count(u'\r'), 1);
        QVERIFY(!box.Text.contains(u'\n'));
        const QStringList lines = box.Text.split(u'\r');
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}, [^,]+\\.$")).match(lines[0]).hasMatch());
        // The text is passed with a lone CR, and what the box displays has a line feed in its
        // place, so the user sees two lines.
        QCOMPARE(box.Displayed, lines[0] + u'\n' + lines[1]);
    }

    void plugin129IsSkippedOnlyByVantris() {
        TStreamBuilder builder;
        fixture::TexturedMaterial(builder, "visible");
        builder.Chunk(ChunkPlugin129,
                      [](TStreamBuilder& plugin) { fixture::TexturedMaterial(plugin, "inside"); });
        TScriptedUser user;
        TMainWindow form;
        Choose(form, user, Source("plugin.bsp", builder.Str()));
        Convert(form, user, PathIn("level"));
        const QByteArray mtl = ReadAll(PathIn("level.obj.mtl"));
        if (BuiltAsClassic) {
            QCOMPARE(TextureMaps(mtl), QStringList({"visible.png", "inside.png"}));
            // Materials are numbered from 0, so "texture1" is the second one, found inside the
            // plugin chunk.
            QVERIFY(mtl.contains("newmtl texture1\r\n"));
        } else {
            QCOMPARE(TextureMaps(mtl), QStringList{"visible.png"});
        }
    }

    // Last: it runs the program's own event loop to its end.
    void closingTheWindowDuringARunEndsTheRunAndTheProgram() {
        TScriptedUser user;
        TMainWindow form;
        // Both answers are queued beforehand, because the clicks happen later, inside the event
        // loop, where the test has no turn between them.
        user.FileAnswers = {Source("level.bsp", TwoByTwoMaterials()), PathIn("level")};
        // Once the run has disabled its controls, the user closes the window: the close waits
        // for the run's first turn of the event loop, after its first chunk.
        TEnabledLog log;
        log.Watch(form);
        log.OnChange = [&form](QWidget* control) {
            // Button3 is the last of the seven to be switched off, so by then the run has disabled
            // them all. The close is queued because this code runs inside the button's own event;
            // a direct call would close the window before the run had read anything.
            if (control == form.AboutButton && !control->isEnabled())
                QMetaObject::invokeMethod(
                    &form, [&form] { form.close(); }, Qt::QueuedConnection);
        };
        // Queued so that the clicks come once Run has started the event loop. Clicked directly,
        // the run would be over before the program's loop began.
        QMetaObject::invokeMethod(
            &form,
            [&form] {
                form.ChooseSourceButton->click();
                form.ConvertButton->click();
            },
            Qt::QueuedConnection);
        bool hung = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If closing the window does not end the loop, exit() makes Run return after 60 seconds,
        // and the flag turns that into a failure with a message instead of a test that hangs.
        connect(&watchdog, &QTimer::timeout, [&hung] {
            hung = true;
            QCoreApplication::exit(1);
        });
        watchdog.start(60'000);

        const int exitCode = ui::Application().Run(form);

        QVERIFY2(!hung, "the program did not end after its window was closed");
        QCOMPARE(exitCode, 0);
        QVERIFY(!form.isVisible());
        // A run ended by closing the window is neither a success nor an error, so no box appears
        // that someone would still have to close.
        QVERIFY(user.Messages.empty());
        // The header alone shows that the run stopped at its first turn of the event loop and did
        // not go on to the end behind the closed window.
        QCOMPARE(QString::fromLatin1(ReadAll(PathIn("level.obj"))), HeaderBlock(PathIn("level.obj")));
        QCOMPARE(ReadAll(PathIn("level.obj.mtl")), QByteArray());
    }
};

// Supplies main(). The class is declared in a source file and not in a header, so the output of
// moc has to be included after it; without that its slots cannot be found and the program does not
// link.
QTEST_MAIN(TFormTest)
#include "FormTest.moc"
