// The hyperlink label: the browser command line, the error sentence, the visited colour, a
// failed open reported in a box captioned with the program's name, the keyboard and the focus.

#include "CHyperLink.h"
#include "HyperLinkFallback.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

namespace {

// Opens nothing: answers with a preset result and remembers what was reported.
class ScriptedLink : public CHyperLink {
public:
    // The default 33 succeeds: the visited test relies on it, with nothing reported, unlike 26 and
    // 32.
    int answer = 33;
    // Results that ReportError received, in order, kept here instead of the base message box.
    QList<int> reported;

protected:
    // Nothing is launched; the preset answer is returned as the open's result.
    int OpenAddress(const QString&) override { return answer; }
    void ReportError(int result) override { reported << result; }
};

// Opens nothing and fails, so that the box of the real report comes up.
class FailingLink : public CHyperLink {
protected:
    // ReportError is left to the base class, so its real box comes up and can be read.
    int OpenAddress(const QString&) override { return 26; }
};

// Delivers one key-down as the window system would; true when the widget took it.
bool KeyTaken(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    // Cleared first because a new event starts accepted; only a widget that accepts the key sets
    // it back.
    press.setAccepted(false);
    QApplication::sendEvent(&widget, &press);
    return press.isAccepted();
}

} // namespace

// Each private slot runs as a test, and the _data slots fill the rows their namesakes fetch.
class HyperLinkTest : public QObject {
    Q_OBJECT

private slots:
    void browserCommandLine_data();
    void browserCommandLine();
    void errorSentence_data();
    void errorSentence();
    void linkTurnsVisitedAfterASuccessfulOpen();
    void failedOpenIsReported();
    void linkOpensFromTheKeyboard_data();
    void linkOpensFromTheKeyboard();
    void linkShowsItsFocus();
    void failedOpenBoxIsCaptionedWithTheProgramsName();
};

void HyperLinkTest::browserCommandLine_data()
{
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("commandLine");

    const QString address = QStringLiteral("https://www.example.com/linkora/");
    // The expected lines keep the command up to the placeholder and drop the rest, then add a
    // space and the address; with no placeholder the whole command is kept.
    QTest::newRow("quoted placeholder") << "\"/opt/browser\" -osint -url \"%1\""
                                        << "\"/opt/browser\" -osint -url  " + address;
    QTest::newRow("bare placeholder") << "/usr/bin/browser %1 --new-tab" << "/usr/bin/browser  " + address;
    QTest::newRow("no placeholder") << "/usr/bin/browser" << "/usr/bin/browser " + address;
    // A quoted placeholder wins even when a bare one comes earlier, and the bare one stays as
    // text.
    QTest::newRow("quoted wins over an earlier bare one") << "b %1 \"%1\"" << "b %1  " + address;
    QTest::newRow("placeholder first") << "%1" << " " + address;
    QTest::newRow("other digits are no placeholder") << "b %2" << "b %2 " + address;
}

void HyperLinkTest::browserCommandLine()
{
    QFETCH(QString, registered);
    QFETCH(QString, commandLine);
    QCOMPARE(BrowserCommandLine(registered, QStringLiteral("https://www.example.com/linkora/")), commandLine);
}

void HyperLinkTest::errorSentence_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("sentence");

    // Results without a sentence of their own, such as 4 or -7, fall to the Unknown Error form
    // with their number.
    QTest::newRow("0") << 0 << "The operating system is out\nof memory or resources.";
    QTest::newRow("2") << 2 << "The specified file was not found.";
    QTest::newRow("3") << 3 << "The specified path was not found.";
    QTest::newRow("5") << 5 << "The operating system denied\naccess to the specified file.";
    QTest::newRow("8") << 8 << "There was not enough memory to complete the operation.";
    QTest::newRow("11") << 11 << "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    QTest::newRow("26") << 26 << "A sharing violation occurred. ";
    QTest::newRow("27") << 27 << "The filename association is\nincomplete or invalid.";
    QTest::newRow("28") << 28 << "The DDE transaction could not\nbe completed because the request timed out.";
    QTest::newRow("29") << 29 << "The DDE transaction failed.";
    QTest::newRow("30") << 30
                        << "The DDE transaction could not\nbe completed because other DDE transactions\nwere being "
                           "processed.";
    QTest::newRow("31") << 31 << "There is no application associated\nwith the given filename extension.";
    QTest::newRow("32") << 32 << "The specified dynamic-link library was not found.";
    QTest::newRow("4 has none") << 4 << "Unknown Error (4) occurred.";
    QTest::newRow("negative") << -7 << "Unknown Error (-7) occurred.";
}

void HyperLinkTest::errorSentence()
{
    QFETCH(int, result);
    QFETCH(QString, sentence);
    QCOMPARE(HyperlinkErrorSentence(result), sentence);
    // The full text is a fixed heading, a blank line, then the sentence.
    QCOMPARE(HyperlinkErrorText(result), "Unable to open hyperlink:\n\n" + sentence);
}

void HyperLinkTest::linkTurnsVisitedAfterASuccessfulOpen()
{
    ScriptedLink link;
    // SetURL sets both text and tooltip to the address and gives an underlined font in the link
    // colour.
    link.SetURL(QStringLiteral("https://www.example.com/linkora/"));
    QCOMPARE(link.text(), QStringLiteral("https://www.example.com/linkora/"));
    QCOMPARE(link.toolTip(), QStringLiteral("https://www.example.com/linkora/"));
    QVERIFY(link.font().underline());
    QCOMPARE(link.currentColour(), CHyperLink::LinkColour());
    link.show();
    QVERIFY(QTest::qWaitForWindowExposed(&link));

    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(link.GetVisited());
    QVERIFY(link.reported.isEmpty());
    // A synthetic click may or may not leave the pointer over the label. If it does, the hover
    // colour is the palette's Highlight and a Leave settles it.
    if (link.pointerOver()) {
        QCOMPARE(link.currentColour(), link.palette().color(QPalette::Active, QPalette::Highlight));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&link, &leave);
    }
    QCOMPARE(link.currentColour(), CHyperLink::VisitedColour());
    QCOMPARE(link.palette().color(QPalette::WindowText), CHyperLink::VisitedColour());
}

void HyperLinkTest::failedOpenIsReported()
{
    ScriptedLink link;
    link.SetURL(QStringLiteral("https://www.example.com/linkora/"));
    link.answer = 26;
    // GotoURL passes the open's result back unchanged.
    QCOMPARE(link.GotoURL(), 26);
    QCOMPARE(link.reported, QList<int>{26});
    QVERIFY(!link.GetVisited());
    link.answer = 32; // 32 is still a failure
    link.GotoURL();
    QCOMPARE(link.reported, (QList<int>{26, 32}));
}

void HyperLinkTest::linkOpensFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("taken"); // not passed on to the page and the window
    // Keys that open the link, keys taken without opening it (auto-repeat, Ctrl), and keys left
    // for the parent.
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << true << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false << true << true;
    QTest::newRow("Enter held down") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << false << true;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << false << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false << false << false;
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false << false << false;
}

void HyperLinkTest::linkOpensFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, opens);
    QFETCH(bool, taken);
    ScriptedLink link;
    link.SetURL(QStringLiteral("https://www.example.com/linkora/"));
    // Tab focus must be in the policy, while the key itself is sent straight to the unshown link.
    QVERIFY(link.focusPolicy() & Qt::TabFocus);

    QCOMPARE(KeyTaken(link, key, Qt::KeyboardModifiers(modifiers), autoRepeat), taken);
    QCOMPARE(link.GetVisited(), opens);
}

void HyperLinkTest::linkShowsItsFocus()
{
    QWidget window;
    window.resize(300, 100);
    auto* link = new CHyperLink(&window);
    link->SetURL(QStringLiteral("https://www.example.com/linkora/"));
    link->move(10, 10);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(250, 10, 20, 20);
    window.show();
    // An active window, so that the focus set below is held and shows.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The focus marks the label's top edge, which the unfocused label leaves as it was (its
    // text may reach that row with some fonts).
    other->setFocus();
    QVERIFY(!link->hasFocus());
    // Taken as the reference while another widget holds the focus, so the row-0 comparison depends
    // only on the focus changing, whatever the font draws there.
    const QImage unfocused = link->grab().toImage();
    // Tab brings the focus for a keyboard reason, for which the mark is drawn.
    QTest::keyClick(&window, Qt::Key_Tab);
    QVERIFY(link->hasFocus());
    const QImage focused = link->grab().toImage();
    // Equal sizes mean the label did not resize to draw its focus, so the two rows line up pixel
    // for pixel.
    QCOMPARE(focused.size(), unfocused.size());
    int marked = 0;
    for (int x = 0; x < focused.width(); ++x)
        marked += focused.pixelColor(x, 0) != unfocused.pixelColor(x, 0);
    QVERIFY(marked > 0);
    // Moving the focus away must restore the unfocused drawing exactly, leaving no trace of the
    // mark.
    other->setFocus();
    QCOMPARE(link->grab().toImage(), unfocused);
}

void HyperLinkTest::failedOpenBoxIsCaptionedWithTheProgramsName()
{
    FailingLink link;
    link.SetURL(QStringLiteral("https://www.example.com/linkora/"));
    link.show();
    QVERIFY(QTest::qWaitForWindowExposed(&link));
    QStringList captions, texts;
    QTimer closer;
    // The box's exec runs inside GotoURL and the 10 ms timer fires in its loop. The timer records
    // title and text, then accepts the box so GotoURL returns.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            captions << box->windowTitle();
            texts << box->text();
            box->accept();
        }
    });
    closer.start(10);

    link.GotoURL();
    // The first box had no caption set, and the second must carry the one set here.
    link.SetErrorCaption(QStringLiteral("TeeDesk"));
    link.GotoURL();
    closer.stop();

    // Without a name of its own, the application's display name, as the window system would show.
    QCOMPARE(captions, QStringList({QGuiApplication::applicationDisplayName(), QStringLiteral("TeeDesk")}));
    // A non-empty display name keeps the first comparison meaningful.
    QVERIFY(!captions.first().isEmpty());
    // The text must be the full error text for 26, the result FailingLink returns.
    QCOMPARE(texts.first(), HyperlinkErrorText(26));
}

QTEST_MAIN(HyperLinkTest)
#include "HyperLinkTest.moc"
