// What the two programs carry besides the window: the manifest, the icon, the desktop entries.
#include <QFile>
#include <QImage>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

#include "ProgramIdentity.h"
#include "UiTestSupport.h"
#include "WindowPlatform.h"

namespace {

using vantris::uitest::ReadAll;

// The 16 colours of a 16-colour icon.
const QSet<QRgb> SixteenColours = {0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080,
                                   0xff008080, 0xffc0c0c0, 0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00,
                                   0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff};

// Each element start and end, with its attributes in document order, and any text that is not
// white space: everything an element-by-element comparison needs.
QStringList Outline(QXmlStreamReader& xml) {
    // The reader may already be partway in, since reading goes on from its current token. A
    // malformed document ends the loop early with a shortened outline, so the caller has to check
    // hasError() itself. For example, <a b="1">x</a> gives "<a b=1", "text x", "</a".
    QStringList outline;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                QString entry = "<" + xml.name().toString();
                for (const QXmlStreamAttribute& attribute : xml.attributes())
                    entry += " " + attribute.qualifiedName().toString() + "=" + attribute.value().toString();
                outline << entry;
                break;
            }
            case QXmlStreamReader::EndElement:
                outline << "</" + xml.name().toString();
                break;
            case QXmlStreamReader::Characters:
                // Indentation between elements arrives as Characters too and is dropped here. Text
                // with even one visible character is kept whole, including its surrounding blanks.
                if (!xml.isWhitespace()) outline << "text " + xml.text().toString();
                break;
            // These tokens are recorded rather than skipped, so a comment or DTD added to the
            // document makes the comparison fail.
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                outline << "unexpected " + xml.tokenString();
                break;
            // The start and end of the document, and the Invalid token of a parse error, add no
            // entry.
            default:
                break;
        }
    }
    return outline;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. The tests share no state, so their order does not matter.
class TProgramsTest : public QObject {
    Q_OBJECT

private slots:
    void theManifestElementByElement() {
        QFile manifest(QString::fromLatin1(vantris::ui::ManifestResource));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&manifest);
        xml.setNamespaceProcessing(false);  // keeps xmlns among the attributes

        // The XML declaration is available only once this token has been read. Consuming it here
        // also leaves Outline to start at the root element.
        QCOMPARE(xml.readNext(), QXmlStreamReader::StartDocument);
        QCOMPARE(xml.documentVersion().toString(), QStringLiteral("1.0"));
        QCOMPARE(xml.documentEncoding().toString(), QStringLiteral("UTF-8"));
        QVERIFY(xml.isStandaloneDocument());

        // Both strings go into one arg() call, and the second fills both %2 places.
        const QString ownName =
            QStringLiteral("%1.%2.%2")
                .arg(QLatin1String(vantris::AuthorName), QLatin1String(vantris::ProgramName));
        const QStringList outline = Outline(xml);
        // Checked before the comparison so that malformed XML is reported with the parser's
        // message and not as a list that is too short.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(
            outline,
            QStringList({
                "<assembly xmlns=urn:schemas-microsoft-com:asm.v1 manifestVersion=1.0",
                "<assemblyIdentity version=0.2.1.0 processorArchitecture=X86 name=" + ownName + " type=win32",
                "</assemblyIdentity",
                "<dependency",
                "<dependentAssembly",
                "<assemblyIdentity type=win32 name=Microsoft.Windows.Common-Controls version=6.0.0.0 "
                "processorArchitecture=X86 publicKeyToken=6595b64144ccf1df language=*",
                "</assemblyIdentity",
                "</dependentAssembly",
                "</dependency",
                "</assembly",
            }));
        // The expected outline is built from the same constants, so changing them together with
        // the manifest would still match. This literal pins the identity itself.
        QCOMPARE(ownName, QStringLiteral("VantrisTeam.Vantris.Vantris"));
    }

    void theManifestResourceIsTheFileInTheSources() {
        QCOMPARE(ReadAll(QString::fromLatin1(vantris::ui::ManifestResource)),
                 ReadAll(QStringLiteral(VANTRIS_UI_DIR "/Vantris.manifest")));
    }

    void onlyVantrisCarriesTheManifest_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("carriesManifest");
        QTest::addRow("Vantris") << QStringLiteral(VANTRIS_PROGRAM) << true;
        QTest::addRow("VantrisClassic") << QStringLiteral(VANTRIS_CLASSIC_PROGRAM) << false;
    }

    void onlyVantrisCarriesTheManifest() {
        QFETCH(QString, program);
        QFETCH(bool, carriesManifest);
        const QByteArray executable = ReadAll(program);
        // ReadAll returns an empty array when a file cannot be opened. Without this check the row
        // that expects no manifest would pass for a program that was never read.
        QVERIFY2(!executable.isEmpty(), qPrintable(program));
        const QByteArray manifest = ReadAll(QStringLiteral(VANTRIS_UI_DIR "/Vantris.manifest"));
        QCOMPARE(executable.contains(manifest), carriesManifest);
        // The search above needs the whole file byte for byte. Looking for the namespace alone
        // also catches a manifest with different contents in the program that should have none.
        QCOMPARE(executable.contains("urn:schemas-microsoft-com:asm.v1"), carriesManifest);
    }

    void theIconIs32By32InSixteenColours() {
        const QImage icon =
            QImage(QString::fromLatin1(vantris::ui::MainIconResource)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), QSize(32, 32));
        QSet<QRgb> used;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb pixel = icon.pixel(x, y);
                const int alpha = qAlpha(pixel);
                QVERIFY2(alpha == 0 || alpha == 255, "a pixel is either transparent or opaque");
                // Transparent pixels are left out because every entry of SixteenColours has alpha
                // 255, so they could never match.
                if (alpha == 255) used.insert(pixel);
            }
        QVERIFY(used.size() <= 16);
        for (QRgb colour : used)
            QVERIFY2(SixteenColours.contains(colour), qPrintable(QString::number(colour, 16)));
    }

    void theIconMatchesItsDrawing() {
        // The drawing is kept as XPM text; the PNG beside it is what programs and desktops load.
        const QImage drawing =
            QImage(QStringLiteral(VANTRIS_UI_DIR "/Vantris.xpm")).convertToFormat(QImage::Format_ARGB32);
        // QImage equality also compares the pixel format, so both images are converted to the same
        // one first.
        const QImage icon =
            QImage(QString::fromLatin1(vantris::ui::MainIconResource)).convertToFormat(QImage::Format_ARGB32);
        // Two null images compare equal, so one that failed to load must be ruled out first.
        QVERIFY(!drawing.isNull());
        QCOMPARE(icon, drawing);
    }

    void theDesktopEntries_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("program");
        QTest::addRow("Vantris") << "vantris.desktop" << QStringLiteral(VANTRIS_PROGRAM_NAME);
        QTest::addRow("VantrisClassic")
            << "vantris-classic.desktop" << QStringLiteral(VANTRIS_CLASSIC_PROGRAM_NAME);
    }

    void theDesktopEntries() {
        QFETCH(QString, entry);
        QFETCH(QString, program);
        // An unreadable file yields a single empty line and fails at the header check below. A
        // final newline leaves an empty last item, which the loop skips.
        const QList<QByteArray> lines = ReadAll(QStringLiteral(VANTRIS_UI_DIR "/") + entry).split('\n');
        QCOMPARE(lines.value(0), QByteArray("[Desktop Entry]"));
        QMap<QString, QString> keys;
        for (const QByteArray& line : lines.mid(1)) {
            if (line.isEmpty() || line.startsWith('#')) continue;
            // Only the first equals sign separates, so a value may contain more:
            // "Type=Application" splits at 4 into "Type" and "Application".
            const qsizetype equals = line.indexOf('=');
            // This rejects both a missing sign (-1) and an empty key (0). A second group header
            // without an equals sign fails here too, so the entry is limited to one group.
            QVERIFY2(equals > 0, line.constData());
            // insert() would silently replace an earlier value, so a repeated key has to be caught
            // beforehand.
            QVERIFY2(!keys.contains(QString::fromUtf8(line.left(equals))), line.constData());
            keys.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
        // value() returns an empty string for an absent key, so the checks from here on fail for a
        // missing key as well as a wrong one.
        QCOMPARE(keys.value("Type"), QStringLiteral("Application"));
        QCOMPARE(keys.value("Exec"), program);  // the programs take no command line
        QCOMPARE(keys.value("StartupWMClass"), program);
        QCOMPARE(keys.value("Icon"), QStringLiteral("vantris"));
        QCOMPARE(keys.value("Terminal"), QStringLiteral("false"));
        QVERIFY(!keys.value("Name").isEmpty());
        // Categories is a list whose items each end in a semicolon, the last one included.
        QVERIFY(keys.value("Categories").endsWith(u';'));
    }
};

QTEST_MAIN(TProgramsTest)
#include "ProgramsTest.moc"
