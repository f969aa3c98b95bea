// The platform layer under the window: boxes, the error display, file dialogs and the event pump.
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <new>
#include <stdexcept>

#include "ProgramIdentity.h"
#include "RunError.h"
#include "UiTestSupport.h"
#include "WindowPlatform.h"

using namespace vantris;
using namespace vantris::uitest;

namespace {

// Shorthand for the caption that boxes are expected to carry. initTestCase installs it, and a test
// that changes the title must put it back.
constexpr const char* Title = vantris::ProgramTitle;

// A window with one command, bound as the main window binds its buttons.
class TOneCommandWindow : public QObject {
public:
    // Runs inside ButtonClick. A test assigns it before clicking, since calling an empty
    // std::function throws std::bad_function_call.
    std::function<void()> Command;
    // Becomes true only when Command returns normally, so a test can tell a completed command from
    // one that threw.
    bool Finished = false;
    void ButtonClick() {
        Command();
        Finished = true;
    }
};

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, which runs once per row and reads them with QFETCH. Tests that open modal
// windows first create a TScriptedUser, which registers itself as the modal seam, answers the
// windows and records what they showed. Its destructor unregisters it, so only one may be alive at
// a time.
class TWindowPlatformTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. The title is shared application state that the caption
    // checks in later tests rely on.
    void initTestCase() { ui::Application().SetTitle(QString::fromLatin1(Title)); }

    // The rule compares the last character's code with that of the full stop, 0x2E: a higher code
    // gets a full stop appended, an equal or lower one leaves the text alone. No list of
    // punctuation marks is involved.
    void aFullStopIsAddedAfterCharactersThatSortAfterIt_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::addRow("a letter") << "File not found"
                                  << "File not found.";
        QTest::addRow("a digit") << "I/O error 131"
                                 << "I/O error 131.";
        // The slash is 0x2F, the first code above the full stop, so it marks the lower edge of the
        // range that gets one.
        QTest::addRow("a slash, just after the full stop") << "a/"
                                                           << "a/.";
        QTest::addRow("a full stop") << "Done."
                                     << "Done.";
        QTest::addRow("an exclamation mark") << "Stop!"
                                             << "Stop!";
        QTest::addRow("a closing parenthesis") << "(none)"
                                               << "(none)";
        // The dash is 0x2D, one below the full stop, so the text stays as it is. Together with the
        // slash row this pins the comparison to strictly greater.
        QTest::addRow("a dash, just before the full stop") << "a-"
                                                           << "a-";
        QTest::addRow("a blank") << "trailing "
                                 << "trailing ";
        // There is no last character to compare, and the result stays empty rather than becoming a
        // lone full stop.
        QTest::addRow("empty") << ""
                               << "";
        QTest::addRow("beyond ASCII") << QStringLiteral("caf\u00e9") << QStringLiteral("caf\u00e9.");
    }

    void aFullStopIsAddedAfterCharactersThatSortAfterIt() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ui::MessageWithFullStop(message), shown);
    }

    // A carriage return becomes a line feed, except that a carriage return and line feed pair
    // counts as one break.
    void aCarriageReturnStartsANewLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addRow("alone") << "2026, Someone.\rhttps://example.invalid/"
                               << "2026, Someone.\nhttps://example.invalid/";
        QTest::addRow("before a line feed") << "a\r\nb"
                                            << "a\nb";
        QTest::addRow("a line feed alone") << "a\nb"
                                           << "a\nb";
        // Each carriage return not followed by a line feed makes its own break, so two of them
        // leave an empty line between a and b.
        QTest::addRow("two in a row") << "a\r\rb"
                                      << "a\n\nb";
        QTest::addRow("none") << "one line"
                              << "one line";
    }

    void aCarriageReturnStartsANewLine() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ui::BoxDisplayText(text), shown);
    }

    // The filter string alternates descriptions and masks, separated by bars. Each pair gives one
    // name filter, with the mask added in parentheses unless the description already contains it.
    void filtersBecomeNameFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        QTest::addRow("mask already named")
            << "THPS3 BSP File (*.bsp)|*.bsp" << QStringList{"THPS3 BSP File (*.bsp)"};
        QTest::addRow("mask not named") << "Models|*.obj" << QStringList{"Models (*.obj)"};
        QTest::addRow("two pairs") << "A (*.a)|*.a|B|*.b" << QStringList{"A (*.a)", "B (*.b)"};
        QTest::addRow("several masks") << "Pictures|*.png;*.tga" << QStringList{"Pictures (*.png;*.tga)"};
        QTest::addRow("empty") << "" << QStringList{};
        // A description with no mask after it forms no pair and yields no filter.
        QTest::addRow("a description without mask") << "Lonely" << QStringList{};
    }

    void filtersBecomeNameFilters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        QCOMPARE(ui::NameFiltersFrom(filter), nameFilters);
    }

    void aMessageBoxHasTheTitleOneOkButtonAndNoIcon() {
        TScriptedUser user;
        // The markup is deliberate: both the stored text and the label's text must come back with
        // the tags intact.
        ui::ShowMessage(QStringLiteral("<b>not bold</b>"));
        QCOMPARE(user.Messages.size(), std::size_t{1});
        const TMessageSeen& box = user.Messages.front();
        QCOMPARE(box.Caption, QString::fromLatin1(Title));
        QCOMPARE(box.Text, QStringLiteral("<b>not bold</b>"));
        QCOMPARE(box.Displayed, QStringLiteral("<b>not bold</b>"));
        QCOMPARE(box.Icon, ui::TMessageIcon::None);
        QVERIFY(!box.IconShown);
        QCOMPARE(box.PushButtons, 1);
        QCOMPARE(box.OkText, QStringLiteral("OK"));
        QVERIFY(box.OkIsDefault);
    }

    void theBoxCaptionFollowsTheApplicationTitle() {
        TScriptedUser user;
        ui::Application().SetTitle(QStringLiteral("Another title"));
        ui::ShowMessage(QStringLiteral("x"));
        // Restored before the comparison, because a failing QCOMPARE returns from the test at once
        // and would leave the wrong title for the tests that follow.
        ui::Application().SetTitle(QString::fromLatin1(Title));
        QCOMPARE(user.Messages.front().Caption, QStringLiteral("Another title"));
    }

    void aBoxIsModalAndShowsItsTextAsPlainText() {
        ui::TMessageBox box(QStringLiteral("caption"), QStringLiteral("<i>x</i>"), ui::TMessageIcon::None);
        QCOMPARE(box.windowModality(), Qt::ApplicationModal);
        QCOMPARE(box.TextLabel()->textFormat(), Qt::PlainText);
        QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void aBoxClosesWith_data() {
        // Zero stands for the mouse, so one integer column covers both kinds of input.
        QTest::addColumn<int>("key");  // 0: a click on OK
        QTest::addRow("Enter") << int(Qt::Key_Return);
        QTest::addRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::addRow("Esc") << int(Qt::Key_Escape);
        QTest::addRow("a click on OK") << 0;
    }

    void aBoxClosesWith() {
        QFETCH(int, key);
        ui::TMessageBox box(QStringLiteral("caption"), QStringLiteral("text"), ui::TMessageIcon::None);
        // show() returns immediately, unlike a modal exec(), so the test itself can send the key
        // or click and then look at the box.
        box.show();
        QVERIFY(box.isVisible());
        if (key == 0)
            QTest::mouseClick(box.OkButton(), Qt::LeftButton);
        else
            QTest::keyClick(&box, Qt::Key(key));
        QVERIFY(!box.isVisible());
    }

    void aLongTextWrapsWithinHalfTheScreen() {
        QString text;
        // Two hundred words of eleven characters each, blank included, give about 2,200
        // characters, far too many for one line in half a screen.
        for (int word = 0; word < 200; ++word) text += QStringLiteral("conversion ");
        ui::TMessageBox box(QStringLiteral("caption"), text.trimmed(), ui::TMessageIcon::None);
        box.show();
        const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
        QVERIFY(box.TextLabel()->width() <= halfScreen + 2);
        // A height above three font heights shows that the text really wrapped and was not merely
        // cut off at the width limit.
        QVERIFY(box.TextLabel()->height() > 3 * box.TextLabel()->fontMetrics().height());
        QVERIFY(box.width() < QGuiApplication::primaryScreen()->geometry().width());
    }

    void aShortTextIsNotWrapped() {
        ui::TMessageBox box(QStringLiteral("caption"), QStringLiteral("OBJ file saved."),
                            ui::TMessageIcon::None);
        box.show();
        // Less than two font heights leaves room for one line plus margins, but not for a second
        // line.
        QVERIFY(box.TextLabel()->height() < 2 * box.TextLabel()->fontMetrics().height());
    }

    // kind selects what the command throws, and shown is the complete box text. The full stop rule
    // applies here too: "Range check error" gains one, while "Read beyond end of file." already
    // ends in one and stays unchanged.
    void anErrorThatLeavesACommandIsShownWithTheStopIcon_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::addRow("run error") << 0 << "File not found.";
        QTest::addRow("run error ending in a full stop") << 1 << "Read beyond end of file.";
        QTest::addRow("standard error") << 2 << "Range check error.";
        QTest::addRow("out of memory") << 3 << "Out of memory.";
        QTest::addRow("not an exception class") << 4 << "Unknown error.";
    }

    void anErrorThatLeavesACommandIsShownWithTheStopIcon() {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        TScriptedUser user;
        TOneCommandWindow window;
        window.Command = [kind] {
            switch (kind) {
                case 0:
                    throw TRunError(TRunErrorKind::FileNotFound, 2);
                case 1:
                    throw TRunError(TRunErrorKind::ReadBeyondEnd, "Read beyond end of file.", 100);
                case 2:
                    throw std::range_error("Range check error");
                case 3:
                    throw std::bad_alloc();
                default:
                    // An int has no common base with the exception classes, so only a catch-all
                    // handler can stop it.
                    throw 42;
            }
        };
        QPushButton button;
        // The click goes through BindClick rather than a plain connect, so what the command throws
        // is turned into a box.
        ui::BindClick(&button, &window, &TOneCommandWindow::ButtonClick);
        button.click();  // nothing may escape into Qt's event handling

        // Still false because the exception left ButtonClick before its second statement.
        QVERIFY(!window.Finished);
        // Comparing the whole list also proves that exactly one box appeared, which makes the
        // front() below valid.
        QCOMPARE(user.MessageTexts(), QStringList{shown});
        const TMessageSeen& box = user.Messages.front();
        QCOMPARE(box.Caption, QString::fromLatin1(Title));
        QCOMPARE(box.Icon, ui::TMessageIcon::Stop);
        QVERIFY(box.IconShown);
        QCOMPARE(box.PushButtons, 1);
        QVERIFY(box.OkIsDefault);
    }

    void aCommandWithoutErrorShowsNothing() {
        TScriptedUser user;
        TOneCommandWindow window;
        window.Command = [] {};
        QPushButton button;
        ui::BindClick(&button, &window, &TOneCommandWindow::ButtonClick);
        button.click();
        QVERIFY(window.Finished);
        QVERIFY(user.Messages.empty());
    }

    void theOpenDialogRemembersTheLastChoice() {
        TScriptedUser user;
        QObject owner;
        ui::TOpenDialog dialog(&owner);
        dialog.Filter = QStringLiteral("THPS3 BSP File (*.bsp)|*.bsp");
        const QString chosen = QDir::temp().filePath(QStringLiteral("does-not-exist.bsp"));
        // The answers are used in order: the first Execute gets the path, the second gets Cancel.
        user.FileAnswers = {chosen, std::nullopt};

        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName, chosen);
        QVERIFY(!dialog.Execute());
        // Cancelling must leave the earlier choice in place, not clear it.
        QCOMPARE(dialog.FileName, chosen);

        QCOMPARE(user.FileDialogs.size(), std::size_t{2});
        const TFileDialogSeen& first = user.FileDialogs[0];
        QCOMPARE(first.Mode, QFileDialog::AcceptOpen);
        // AnyFile is the mode in which Qt also accepts names of files that do not exist, such as
        // the one chosen here.
        QCOMPARE(first.FileMode, QFileDialog::AnyFile);
        QCOMPARE(first.NameFilters, QStringList{"THPS3 BSP File (*.bsp)"});
        QCOMPARE(first.DefaultSuffix, QString());
        // Recorded as the second dialog opened, before it was answered, so this shows that the
        // dialog starts from the previous choice.
        QCOMPARE(user.FileDialogs[1].InitialSelection, QStringList{chosen});
    }

    void theSaveDialogNeitherAsksNorAddsAnExtension() {
        TScriptedUser user;
        QObject owner;
        ui::TSaveDialog dialog(&owner);
        dialog.Filter = QStringLiteral("OBJ model (*.obj)|*.obj");
        // The name has no extension on purpose: FileName must come back as "model", not
        // "model.obj", although the filter names *.obj.
        const QString chosen = QDir::temp().filePath(QStringLiteral("model"));
        user.FileAnswers = {chosen};
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName, chosen);
        const TFileDialogSeen& seen = user.FileDialogs.front();
        QCOMPARE(seen.Mode, QFileDialog::AcceptSave);
        QVERIFY(!seen.ConfirmsOverwrite);
        QCOMPARE(seen.DefaultSuffix, QString());
        QCOMPARE(seen.NameFilters, QStringList{"OBJ model (*.obj)"});
        QCOMPARE(seen.SelectedNameFilter, QStringLiteral("OBJ model (*.obj)"));
    }

    void processMessagesHandlesWhatIsPending() {
        int handled = 0;
        // Declared after the counter, so it is destroyed first. Calls still queued for it are then
        // dropped and cannot touch a dead counter.
        QObject receiver;
        for (int i = 0; i < 3; ++i)
            QMetaObject::invokeMethod(
                &receiver, [&handled] { ++handled; }, Qt::QueuedConnection);
        // Queued calls wait for event processing, so the counter is still 0 before this line, and
        // one call must deliver all three.
        ui::Application().ProcessMessages();
        QCOMPARE(handled, 3);
        ui::Application().ProcessMessages();  // nothing pending: returns at once
        QCOMPARE(handled, 3);
    }
};

// Creates the QApplication that the widgets need before running the slots. The moc include below
// is required because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TWindowPlatformTest)
#include "WindowPlatformTest.moc"
