// The picture button, the progress bar and the hyperlink label, checked on what they draw.

#include "CButtonST.h"
#include "CHyperLink.h"
#include "CTextProgressCtrl.h"
#include "HyperLinkFallback.h"
#include "Pictures.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QColor kRed(200, 30, 30);
const QColor kGreen(30, 160, 60);

// A solid picture of the button's size with cyan rounded corners, as the pages' pictures are.
QImage SolidPicture(QColor colour, QSize size = QSize(140, 134))
{
    // Red marks the first image of a pair and green the rest image, so a grabbed pixel's colour
    // tells which of the two the button drew.
    QImage image(size, QImage::Format_RGB32);
    // The whole image is filled with the key colour first and the rounded rectangle is painted
    // over it. Only the four corners beyond the 12-pixel radius keep the key, while the left
    // column at mid height and the centre are solid colour.
    image.fill(CButtonST::Cyan());
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), 12, 12);
    return image;
}

// Each call renders the widget afresh through its own paint code, so the colour read shows the
// state after the last event sent.
QColor PixelAt(QWidget& widget, QPoint at) { return widget.grab().toImage().pixelColor(at); }

// Where the key colour or an uncovered margin should show, the tests expect this Active Button
// colour of the widget's own palette.
QColor Face(const QWidget& widget) { return widget.palette().color(QPalette::Active, QPalette::Button); }

void SendMove(QWidget& widget, QPoint at, Qt::MouseButtons buttons)
{
    // Qt::NoButton is the button that changed and `buttons` are the ones held, so passing
    // Qt::LeftButton makes the move look like a drag. Sent straight to the widget, it arrives with
    // no Enter event before it.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

class CountingFilter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Counts each Paint event that reaches the watched object; returning false lets every one
        // go on to the widget, so counting changes nothing that is drawn.
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Opens nothing: answers with a preset result and remembers what was reported.
class ScriptedLink : public CHyperLink {
public:
    // The default 33 is taken as a success: with it a click turns the link visited and reports
    // nothing, while 26 and 32 count as failures.
    int answer = 33;
    // Each result handed to ReportError, in order, kept here in place of the base report, which
    // brings up a message box.
    QList<int> reported;

protected:
    // The address is ignored and nothing is launched; GotoURL gets the preset answer as the result
    // of the open.
    int OpenAddress(const QString&) override { return answer; }
    void ReportError(int result) override { reported << result; }
};

// Opens nothing and fails, so that the box of the real report comes up.
class FailingLink : public CHyperLink {
protected:
    // ReportError is not overridden, so the base class's report runs and its box can be caught and
    // read.
    int OpenAddress(const QString&) override { return 26; }
};

// Delivers one key-down as the window system would; true when the widget took it.
bool KeyTaken(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    // A new event starts out accepted, so the flag is cleared first; only a widget that accepts
    // the key leaves it true.
    press.setAccepted(false);
    QApplication::sendEvent(&widget, &press);
    // sendEvent delivers synchronously, so the flag already holds the widget's decision when it is
    // read.
    return press.isAccepted();
}

} // namespace

// Qt Test runs each private slot as one test; a slot ending in _data fills the table that its
// namesake reads row by row with QFETCH.
class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    // --- CButtonST ---
    void buttonShowsTheImageOfItsState_data();
    void buttonShowsTheImageOfItsState();
    void buttonKeyColourShowsTheFaceAndNothingElse();
    void buttonRejectsAnImageWithoutSize();
    void dragOntoTheButtonDoesNotLightIt();
    void hoverEndsOnLeaveAndOnDisable();
    void disabledButtonKeepsItsColours();
    void doubleClickCountsAsTwoClicks();
    void buttonDrawsItsOwnFocus_data();
    void buttonDrawsItsOwnFocus();

    // --- CTextProgressCtrl ---
    void progressText_data();
    void progressText();
    void emptyTextBringsThePercentageBack();
    void setPosReturnsThePreviousPosition();
    void progressRepaintsOnlyWhenTheFilledWidthChanges();
    void progressDrawsBarAndTrackAligned();

    // --- CHyperLink ---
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

// ------------------------------------------------------------------------------------------

void ControlsTest::buttonShowsTheImageOfItsState_data()
{
    // withRest says whether a rest image is given, state is the pointer state to reach, expected
    // is the colour at the picture's left column, and offset is the x where that column lands.
    QTest::addColumn<bool>("withRest");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<int>("offset");

    // With a rest image the button shows green at rest and red on hover or press. With one image
    // only it shows red in every state, and a pressed picture lands one pixel over.
    QTest::newRow("rest") << true << "rest" << kGreen << 0;
    QTest::newRow("hover") << true << "hover" << kRed << 0;
    QTest::newRow("pressed") << true << "pressed" << kRed << 1;
    QTest::newRow("single image at rest") << false << "rest" << kRed << 0;
    QTest::newRow("single image pressed") << false << "pressed" << kRed << 1;
}

void ControlsTest::buttonShowsTheImageOfItsState()
{
    QFETCH(bool, withRest);
    QFETCH(QString, state);
    QFETCH(QColor, expected);
    QFETCH(int, offset);

    CButtonST button;
    // With no border and a flat face, the picture and the face are all that fill the pixels the
    // checks read.
    button.EnableBorder(false);
    button.EnableFlat(true);
    // std::nullopt gives no rest image, so the single-image rows see which image the button falls
    // back on.
    const auto rest = withRest ? std::optional<QImage>(SolidPicture(kGreen)) : std::nullopt;
    // 0 means the images were taken; a failure returns 1.
    QCOMPARE(button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan(), rest, CButtonST::Cyan()), 0);
    // Sized to the 140 by 134 picture, so at rest picture pixel (x, y) lands on widget pixel (x,
    // y).
    button.resize(140, 134);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    const QPoint middle(70, 67);
    if (state == "hover")
        SendMove(button, middle, Qt::NoButton);
    if (state == "pressed")
        QTest::mousePress(&button, Qt::LeftButton, {}, middle);

    // The left column of the picture at mid height is picture, not corner; pressed, the
    // picture moves one pixel right and down and the face shows there.
    QCOMPARE(PixelAt(button, QPoint(offset, 67)), expected);
    if (offset == 1) {
        // Shifted by one pixel, column 0 and row 0 are no longer covered, so (0, 67) and (70, 0)
        // must both show the face.
        QCOMPARE(PixelAt(button, QPoint(0, 67)), Face(button));
        QCOMPARE(PixelAt(button, QPoint(70, 0)), Face(button));
    }
    if (state == "pressed")
        QTest::mouseRelease(&button, Qt::LeftButton, {}, middle);
}

void ControlsTest::buttonKeyColourShowsTheFaceAndNothingElse()
{
    QImage picture = SolidPicture(kRed);
    // Only an exact match of the key is replaced by the face. The two near colours must come
    // through unchanged, while the key pixel set inside the picture turns to face just as the
    // corners do.
    picture.setPixelColor(70, 60, QColor(0, 255, 254)); // near the key, but not the key
    picture.setPixelColor(70, 61, QColor(1, 255, 255));
    picture.setPixelColor(70, 62, CButtonST::Cyan());   // the key inside the picture
    CButtonST button;
    QCOMPARE(button.SetImagePair(picture, CButtonST::Cyan()), 0);
    button.resize(140, 134);
    // grab renders a widget that was never shown, so this test needs no window.
    const QImage drawn = button.grab().toImage();

    // (0, 0) and (139, 133) lie in corners outside the rounded rectangle, where the picture holds
    // the key colour.
    QCOMPARE(drawn.pixelColor(0, 0), Face(button));
    QCOMPARE(drawn.pixelColor(139, 133), Face(button));
    QCOMPARE(drawn.pixelColor(70, 62), Face(button));
    QCOMPARE(drawn.pixelColor(70, 60), QColor(0, 255, 254));
    QCOMPARE(drawn.pixelColor(70, 61), QColor(1, 255, 255));
    QCOMPARE(drawn.pixelColor(70, 67), kRed);
}

void ControlsTest::buttonRejectsAnImageWithoutSize()
{
    CButtonST button;
    // One success comes first, so that the failure after it can be seen to drop the image already
    // held.
    QCOMPARE(button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan()), 0);
    QCOMPARE(button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan(), QImage(), CButtonST::Cyan()), 1);
    QVERIFY(!button.hasImage()); // a failure releases every image
    // A null first image fails as well.
    QCOMPARE(button.SetImagePair(QImage(), CButtonST::Cyan()), 1);
}

void ControlsTest::dragOntoTheButtonDoesNotLightIt()
{
    CButtonST button;
    button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan(), SolidPicture(kGreen), CButtonST::Cyan());
    button.resize(140, 134);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    // A move with the left button held, as when a drag comes in from elsewhere, must not set
    // hover, and the picture stays the green rest image.
    SendMove(button, QPoint(70, 67), Qt::LeftButton);
    QVERIFY(!button.pointerOver());
    QCOMPARE(PixelAt(button, QPoint(0, 67)), kGreen);

    // The same move with no button lights it, so the held button alone made the difference.
    SendMove(button, QPoint(70, 67), Qt::NoButton);
    QVERIFY(button.pointerOver());
}

void ControlsTest::hoverEndsOnLeaveAndOnDisable()
{
    CButtonST button;
    button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan(), SolidPicture(kGreen), CButtonST::Cyan());
    button.resize(140, 134);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    SendMove(button, QPoint(70, 67), Qt::NoButton);
    QVERIFY(button.pointerOver());
    // 200 lies past the 140-pixel width; a move there still reaches the button and must end the
    // hover.
    SendMove(button, QPoint(200, 67), Qt::NoButton); // off the button, still ours (capture)
    QVERIFY(!button.pointerOver());

    SendMove(button, QPoint(70, 67), Qt::NoButton);
    QEvent leave(QEvent::Leave);
    // A Leave event ends the hover the move had set, and the repaint shows the rest image again.
    QApplication::sendEvent(&button, &leave);
    QVERIFY(!button.pointerOver());
    QCOMPARE(PixelAt(button, QPoint(0, 67)), kGreen);

    SendMove(button, QPoint(70, 67), Qt::NoButton);
    // Disabling while the pointer is over the button ends the hover as well.
    button.setEnabled(false);
    QVERIFY(!button.pointerOver());
}

void ControlsTest::disabledButtonKeepsItsColours()
{
    CButtonST button;
    button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan());
    button.resize(170, 160); // larger than the picture, as the logo's button is
    button.setEnabled(false);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // On 170 by 160 the picture sits in the middle. Its red centre shows at (85, 80) in its own
    // colours although the button is disabled, and the margin at (2, 2) shows the face.
    QCOMPARE(PixelAt(button, QPoint(85, 80)), kRed);
    QCOMPARE(PixelAt(button, QPoint(2, 2)), Face(button));

    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // A click on the disabled button emits nothing and lights nothing.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(85, 80));
    QCOMPARE(clicks.count(), 0);
    QVERIFY(!button.pointerOver());
}

void ControlsTest::doubleClickCountsAsTwoClicks()
{
    CButtonST button;
    button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan());
    button.resize(140, 134);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // The second press of a quick pair arrives as a double-click.
    const QPoint middle(70, 67);
    QTest::mouseClick(&button, Qt::LeftButton, {}, middle);
    // Built by hand because mouseClick sends a plain press, not the double-click event the window
    // system sends for the second of two quick presses.
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(middle), button.mapToGlobal(QPointF(middle)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &second);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, middle);
    // One click comes from mouseClick and one from the release after the double-click event, which
    // the button must treat as a press.
    QCOMPARE(clicks.count(), 2);
}

// ------------------------------------------------------------------------------------------

void ControlsTest::progressText_data()
{
    // position goes to SetPos, text goes to setText, and shown is what displayText must then give.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // With no text, position 0 shows nothing and other positions show their percentage. With 29
    // and 57, a fraction times 100 in double truncates one lower (0.29 × 100 gives 28.999…), so
    // the shown number must match the position exactly.
    QTest::newRow("nothing at 0") << 0 << "" << "";
    QTest::newRow("51%") << 51 << "" << "51%";
    QTest::newRow("29% is not 28%") << 29 << "" << "29%";
    QTest::newRow("57% is not 56%") << 57 << "" << "57%";
    QTest::newRow("1%") << 1 << "" << "1%";
    QTest::newRow("100%") << 100 << "" << "100%";
    // When a text is set, it is shown instead of the percentage at any position, 0 included.
    QTest::newRow("text replaces the percentage") << 100 << QString::fromUtf8("完了しました。")
                                                  << QString::fromUtf8("完了しました。");
    QTest::newRow("text also at 0") << 0 << "Device removed!" << "Device removed!";
}

void ControlsTest::progressText()
{
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    CTextProgressCtrl progress;
    // The position is set before the text, so the text must override a percentage already there.
    progress.SetPos(position);
    progress.setText(text);
    QCOMPARE(progress.displayText(), shown);
}

void ControlsTest::emptyTextBringsThePercentageBack()
{
    CTextProgressCtrl progress;
    progress.SetPos(40);
    progress.setText(QStringLiteral("abc"));
    QCOMPARE(progress.text(), QStringLiteral("abc"));
    // An empty QString clears the text; text() then reads empty and the percentage of the stored
    // 40 comes back.
    progress.setText(QString());
    QCOMPARE(progress.text(), QString());
    QCOMPARE(progress.displayText(), QStringLiteral("40%"));
}

void ControlsTest::setPosReturnsThePreviousPosition()
{
    CTextProgressCtrl progress;
    QCOMPARE(progress.SetPos(25), 0);
    QCOMPARE(progress.SetPos(140), 25); // stored as given
    // Negative positions are kept unclamped too, and GetPos reads back the last one given.
    QCOMPARE(progress.SetPos(-3), 140);
    QCOMPARE(progress.GetPos(), -3);
}

void ControlsTest::progressRepaintsOnlyWhenTheFilledWidthChanges()
{
    CTextProgressCtrl progress;
    progress.resize(50, 25); // one position is half a pixel here
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    // Events are processed before the filter goes in, so the paints that come from showing the
    // control are not counted.
    QCoreApplication::processEvents();
    CountingFilter counter;
    progress.installEventFilter(&counter);

    // SetPos must paint synchronously, since the count is read without processing any events.
    progress.SetPos(51);
    QCOMPARE(counter.paints, 1); // at once, not later
    // The same position again moves no pixel and must not paint.
    progress.SetPos(51);
    QCOMPARE(counter.paints, 1);
    progress.SetPos(10); // 5 pixels
    QCOMPARE(counter.paints, 2);
    progress.SetPos(11); // still 5 pixels
    QCOMPARE(counter.paints, 2);
    // Any update that was posted rather than painted would arrive here; the count stays 2, so
    // nothing was queued.
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 2);
}

void ControlsTest::progressDrawsBarAndTrackAligned()
{
    CTextProgressCtrl progress;
    // At 510 pixels and position 51 the bar's edge is at 51% of 510 = 260.1, so x = 259 must be
    // bar and 261 track, with 260 left unchecked.
    progress.resize(510, 25);
    progress.SetPos(51);
    const QImage drawn = progress.grab().toImage();
    // The control's pixels are compared with the same coordinates in each picture, so both
    // pictures must be drawn from the control's top-left corner with no offset.
    const QImage bar = PictureImage(154);
    const QImage track = PictureImage(156);
    QCOMPARE(drawn.pixelColor(3, 3), bar.pixelColor(3, 3));
    QCOMPARE(drawn.pixelColor(259, 3), bar.pixelColor(259, 3));
    QCOMPARE(drawn.pixelColor(261, 3), track.pixelColor(261, 3));
    QCOMPARE(drawn.pixelColor(505, 20), track.pixelColor(505, 20));
    // The text sits in the middle: some pixels there are neither bar nor track.
    bool textDrawn = false;
    // Around the middle, x 230 to 289 and y 5 to 19, a pixel that matches neither picture at its
    // column (bar left of 260) shows the percentage was painted.
    for (int x = 230; x < 290 && !textDrawn; ++x)
        for (int y = 5; y < 20 && !textDrawn; ++y)
            textDrawn = drawn.pixelColor(x, y) != (x < 260 ? bar : track).pixelColor(x, y);
    QVERIFY(textDrawn);

    CTextProgressCtrl empty;
    empty.resize(510, 25);
    const QImage blank = empty.grab().toImage();
    // A fresh control at position 0 shows only track: sampled every 7 pixels along row 12, there
    // is no bar and no text.
    for (int x = 0; x < 510; x += 7)
        QCOMPARE(blank.pixelColor(x, 12), track.pixelColor(x, 12));
}

// ------------------------------------------------------------------------------------------

void ControlsTest::browserCommandLine_data()
{
    // registered is the browser command with its placeholder, and commandLine is the line
    // BrowserCommandLine must build for the test address.
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("commandLine");

    const QString address = QStringLiteral("https://www.example.com/linkora/");
    // These rows trace the rule: cut at the first quote followed by %1 if there is one, else at
    // the first bare %1, else keep everything; then append a space and the address. For -url "%1"
    // the cut leaves "-url " and the added space makes two.
    QTest::newRow("quoted placeholder") << "\"/opt/browser\" -osint -url \"%1\""
                                        << "\"/opt/browser\" -osint -url  " + address;
    QTest::newRow("bare placeholder") << "/usr/bin/browser %1 --new-tab" << "/usr/bin/browser  " + address;
    QTest::newRow("no placeholder") << "/usr/bin/browser" << "/usr/bin/browser " + address;
    // The quoted form is searched first, so the cut falls at the quote and the earlier bare %1
    // stays as text.
    QTest::newRow("quoted wins over an earlier bare one") << "b %1 \"%1\"" << "b %1  " + address;
    QTest::newRow("placeholder first") << "%1" << " " + address;
    QTest::newRow("other digits are no placeholder") << "b %2" << "b %2 " + address;
}

void ControlsTest::browserCommandLine()
{
    QFETCH(QString, registered);
    QFETCH(QString, commandLine);
    QCOMPARE(BrowserCommandLine(registered, QStringLiteral("https://www.example.com/linkora/")), commandLine);
}

void ControlsTest::errorSentence_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("sentence");

    // Each known result has a fixed sentence, some broken with \n. Results with none, such as 4 or
    // a negative, get "Unknown Error (n) occurred." with their number.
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

void ControlsTest::errorSentence()
{
    QFETCH(int, result);
    QFETCH(QString, sentence);
    QCOMPARE(HyperlinkErrorSentence(result), sentence);
    // HyperlinkErrorText puts a fixed heading and a blank line before the sentence.
    QCOMPARE(HyperlinkErrorText(result), "Unable to open hyperlink:\n\n" + sentence);
}

void ControlsTest::linkTurnsVisitedAfterASuccessfulOpen()
{
    ScriptedLink link;
    // SetURL alone sets the label's text and tooltip to the address, underlines the font and
    // starts the label in the link colour.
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
    // A synthetic click may or may not leave the pointer counted as over the label. When it does,
    // the colour is the palette's Highlight, and a Leave is sent to reach the settled colour.
    if (link.pointerOver()) {
        QCOMPARE(link.currentColour(), link.palette().color(QPalette::Active, QPalette::Highlight));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&link, &leave);
    }
    QCOMPARE(link.currentColour(), CHyperLink::VisitedColour());
    // The visited colour must also reach the palette's WindowText role, not only currentColour.
    QCOMPARE(link.palette().color(QPalette::WindowText), CHyperLink::VisitedColour());
}

void ControlsTest::failedOpenIsReported()
{
    ScriptedLink link;
    link.SetURL(QStringLiteral("https://www.example.com/linkora/"));
    link.answer = 26;
    // GotoURL returns the open's result unchanged; a failure goes to ReportError and leaves the
    // link unvisited.
    QCOMPARE(link.GotoURL(), 26);
    QCOMPARE(link.reported, QList<int>{26});
    QVERIFY(!link.GetVisited());
    link.answer = 32; // 32 is still a failure
    link.GotoURL();
    QCOMPARE(link.reported, (QList<int>{26, 32}));
}

void ControlsTest::buttonDrawsItsOwnFocus_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("focusWhenFlat");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("drawn");
    // A flat button draws its focus only with EnableFocusWhenFlat on and the focus held, while a
    // framed button draws it whenever it is focused.
    QTest::newRow("flat, focus shown, focused") << true << true << true << true;
    QTest::newRow("flat, focus shown, not focused") << true << true << false << false;
    QTest::newRow("flat, focus not shown") << true << false << true << false;
    QTest::newRow("with its frame, focused") << false << false << true << true;
}

void ControlsTest::buttonDrawsItsOwnFocus()
{
    QFETCH(bool, flat);
    QFETCH(bool, focusWhenFlat);
    QFETCH(bool, focused);
    QFETCH(bool, drawn);
    // A parent window with a second focusable widget, so that the focus can be put elsewhere in
    // the rows where the button has none.
    QWidget window;
    window.resize(300, 200);
    auto* button = new CButtonST(&window);
    button->EnableBorder(false);
    button->EnableFlat(flat);
    button->EnableFocusWhenFlat(focusWhenFlat);
    QCOMPARE(button->SetImagePair(SolidPicture(kRed), CButtonST::Cyan()), 0);
    button->setGeometry(10, 10, 140, 134);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(200, 10, 20, 20);
    window.show();
    // The window must be active for the focus to take and for hasFocus to report it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A focus the program gives, not one a key brought: a style would draw nothing for it.
    (focused ? static_cast<QWidget*>(button) : other)->setFocus(Qt::OtherFocusReason);
    QCOMPARE(button->hasFocus(), focused);

    // The dotted line runs 3 pixels in from the edge, over the picture.
    const QImage face = button->grab().toImage();
    const int inset = flat ? 3 : 4; // a framed button draws inside its one-pixel black frame
    int marked = 0;
    // Without focus, rows 20 to 109 of the inset column are all picture red. A dotted line changes
    // a good share of them, so more than 20 of the 90 counts as drawn.
    for (int y = 20; y < 110; ++y)
        marked += face.pixelColor(inset, y) != kRed;
    QCOMPARE(marked > 20, drawn);
}

void ControlsTest::linkOpensFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("taken"); // not passed on to the page and the window
    // Return, keypad Enter and Space open the link. A held-down Return and Ctrl+Return are still
    // taken but open nothing, and Escape and letters are left untaken so that a parent can have
    // them.
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << true << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << false << true << true;
    QTest::newRow("Enter held down") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << false << true;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << false << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false << false << false;
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false << false << false;
}

void ControlsTest::linkOpensFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, opens);
    QFETCH(bool, taken);
    ScriptedLink link;
    link.SetURL(QStringLiteral("https://www.example.com/linkora/"));
    // The key is sent straight to the link, so here it needs neither to be shown nor to hold the
    // focus; only its policy is checked.
    QVERIFY(link.focusPolicy() & Qt::TabFocus);

    QCOMPARE(KeyTaken(link, key, Qt::KeyboardModifiers(modifiers), autoRepeat), taken);
    QCOMPARE(link.GetVisited(), opens);
}

void ControlsTest::linkShowsItsFocus()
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
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The label's left edge is background unless the focus is drawn there.
    const auto edgeMarked = [link] {
        // Row 0 is compared with its own first pixel, and any other colour on it counts as a focus
        // mark.
        const QImage image = link->grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        int marked = 0;
        for (int x = 0; x < image.width(); ++x)
            marked += image.pixelColor(x, 0) != background;
        return marked > 0;
    };
    other->setFocus();
    QVERIFY(!edgeMarked());
    // Tab moves the focus to the link for a keyboard reason, unlike setFocus above, and the mark
    // must then appear.
    QTest::keyClick(&window, Qt::Key_Tab);
    QVERIFY(link->hasFocus());
    QVERIFY(edgeMarked());
}

void ControlsTest::failedOpenBoxIsCaptionedWithTheProgramsName()
{
    FailingLink link;
    link.SetURL(QStringLiteral("https://www.example.com/linkora/"));
    link.show();
    QVERIFY(QTest::qWaitForWindowExposed(&link));
    QStringList captions, texts;
    QTimer closer;
    // The box runs its own event loop inside GotoURL, and the 10 ms timer fires within it. It
    // records the box's title and text, then accepts the box so GotoURL can return.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            captions << box->windowTitle();
            texts << box->text();
            box->accept();
        }
    });
    closer.start(10);

    link.GotoURL();
    // The first open had no caption set, and the second uses the one set here.
    link.SetErrorCaption(QStringLiteral("TeeDesk"));
    link.GotoURL();
    closer.stop();

    // Without a name of its own, the application's display name, as the window system would show.
    QCOMPARE(captions, QStringList({QGuiApplication::applicationDisplayName(), QStringLiteral("TeeDesk")}));
    // An empty display name would leave the first comparison saying nothing about the caption.
    QVERIFY(!captions.first().isEmpty());
    // The box's text must be the full error text for the result that FailingLink returns.
    QCOMPARE(texts.first(), HyperlinkErrorText(26));
}

QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
