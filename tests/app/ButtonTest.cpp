// The picture button, checked on what it draws: the image of each state, the key colour, hover,
// the disabled look, double clicks and its own focus.

#include "CButtonST.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Red is given as the first picture and green as the rest picture, so the colour at a pixel tells
// which picture the button drew.
const QColor kRed(200, 30, 30);
const QColor kGreen(30, 160, 60);

// A solid picture of the button's size with cyan rounded corners, as the pages' pictures are.
QImage SolidPicture(QColor colour, QSize size = QSize(140, 134))
{
    // Filled with the key colour first, so the four corners the rounded rectangle leaves uncovered
    // carry the key, which the button should replace with its face.
    QImage image(size, QImage::Format_RGB32);
    image.fill(CButtonST::Cyan());
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), 12, 12);
    return image;
}

// Reads the pixel from the widget's own rendering, which takes in hover, press and focus.
QColor PixelAt(QWidget& widget, QPoint at) { return widget.grab().toImage().pixelColor(at); }

// The colour the key-coloured pixels and any uncovered area should show.
QColor Face(const QWidget& widget) { return widget.palette().color(QPalette::Active, QPalette::Button); }

// Delivered straight to the widget with the given buttons held, so a drag or a hover can be
// imitated without a press ever reaching the button.
void SendMove(QWidget& widget, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

} // namespace

class ButtonTest : public QObject {
    Q_OBJECT

private slots:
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
};

void ButtonTest::buttonShowsTheImageOfItsState_data()
{
    QTest::addColumn<bool>("withRest");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<int>("offset");

    // With a rest picture, green shows at rest and red on hover or press; with a single picture,
    // red shows in every state. Pressed rows sample column 1, where the shifted picture lands.
    QTest::newRow("rest") << true << "rest" << kGreen << 0;
    QTest::newRow("hover") << true << "hover" << kRed << 0;
    QTest::newRow("pressed") << true << "pressed" << kRed << 1;
    QTest::newRow("single image at rest") << false << "rest" << kRed << 0;
    QTest::newRow("single image pressed") << false << "pressed" << kRed << 1;
}

void ButtonTest::buttonShowsTheImageOfItsState()
{
    QFETCH(bool, withRest);
    QFETCH(QString, state);
    QFETCH(QColor, expected);
    QFETCH(int, offset);

    CButtonST button;
    button.EnableBorder(false);
    button.EnableFlat(true);
    const auto rest = withRest ? std::optional<QImage>(SolidPicture(kGreen)) : std::nullopt;
    // 0 is success here; buttonRejectsAnImageWithoutSize shows 1 for a failure.
    QCOMPARE(button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan(), rest, CButtonST::Cyan()), 0);
    button.resize(140, 134);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    // The centre of the 140 by 134 button, inside the picture for every state.
    const QPoint middle(70, 67);
    if (state == "hover")
        SendMove(button, middle, Qt::NoButton);
    if (state == "pressed")
        QTest::mousePress(&button, Qt::LeftButton, {}, middle);

    // The left column of the picture at mid height is picture, not corner; pressed, the
    // picture moves one pixel right and down and the face shows there.
    QCOMPARE(PixelAt(button, QPoint(offset, 67)), expected);
    if (offset == 1) {
        // Both the left column and the top row, left bare by the one-pixel shift, must show the
        // face.
        QCOMPARE(PixelAt(button, QPoint(0, 67)), Face(button));
        QCOMPARE(PixelAt(button, QPoint(70, 0)), Face(button));
    }
    // The release leaves the button unpressed when the test ends.
    if (state == "pressed")
        QTest::mouseRelease(&button, Qt::LeftButton, {}, middle);
}

void ButtonTest::buttonKeyColourShowsTheFaceAndNothingElse()
{
    QImage picture = SolidPicture(kRed);
    // Only an exact key match is replaced: a pixel one unit off in a single channel must keep its
    // own colour.
    picture.setPixelColor(70, 60, QColor(0, 255, 254)); // near the key, but not the key
    picture.setPixelColor(70, 61, QColor(1, 255, 255));
    picture.setPixelColor(70, 62, CButtonST::Cyan());   // the key inside the picture
    CButtonST button;
    QCOMPARE(button.SetImagePair(picture, CButtonST::Cyan()), 0);
    button.resize(140, 134);
    const QImage drawn = button.grab().toImage();

    // The key-coloured corners, at both ends of the diagonal, and the key pixel inside all show
    // the face, while the rest of the picture stays red.
    QCOMPARE(drawn.pixelColor(0, 0), Face(button));
    QCOMPARE(drawn.pixelColor(139, 133), Face(button));
    QCOMPARE(drawn.pixelColor(70, 62), Face(button));
    QCOMPARE(drawn.pixelColor(70, 60), QColor(0, 255, 254));
    QCOMPARE(drawn.pixelColor(70, 61), QColor(1, 255, 255));
    QCOMPARE(drawn.pixelColor(70, 67), kRed);
}

void ButtonTest::buttonRejectsAnImageWithoutSize()
{
    CButtonST button;
    QCOMPARE(button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan()), 0);
    // A rest image with no size makes the whole call fail with 1, and the red picture set by the
    // first call is lost as well.
    QCOMPARE(button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan(), QImage(), CButtonST::Cyan()), 1);
    QVERIFY(!button.hasImage()); // a failure releases every image
    QCOMPARE(button.SetImagePair(QImage(), CButtonST::Cyan()), 1);
}

void ButtonTest::dragOntoTheButtonDoesNotLightIt()
{
    CButtonST button;
    button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan(), SolidPicture(kGreen), CButtonST::Cyan());
    button.resize(140, 134);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    // A move with the left button held is treated as a drag: there is no hover, and the green rest
    // picture stays.
    SendMove(button, QPoint(70, 67), Qt::LeftButton);
    QVERIFY(!button.pointerOver());
    QCOMPARE(PixelAt(button, QPoint(0, 67)), kGreen);

    SendMove(button, QPoint(70, 67), Qt::NoButton);
    QVERIFY(button.pointerOver());
}

void ButtonTest::hoverEndsOnLeaveAndOnDisable()
{
    CButtonST button;
    button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan(), SolidPicture(kGreen), CButtonST::Cyan());
    button.resize(140, 134);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    SendMove(button, QPoint(70, 67), Qt::NoButton);
    QVERIFY(button.pointerOver());
    // Sent straight to the button, a move at x 200 still reaches it, yet lies outside its
    // 140-pixel width, so hover ends.
    SendMove(button, QPoint(200, 67), Qt::NoButton); // off the button, still ours (capture)
    QVERIFY(!button.pointerOver());

    SendMove(button, QPoint(70, 67), Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    QVERIFY(!button.pointerOver());
    // After Leave, the button is back to its green rest picture.
    QCOMPARE(PixelAt(button, QPoint(0, 67)), kGreen);

    SendMove(button, QPoint(70, 67), Qt::NoButton);
    // Disabling while hovered must clear the hover state as well.
    button.setEnabled(false);
    QVERIFY(!button.pointerOver());
}

void ButtonTest::disabledButtonKeepsItsColours()
{
    CButtonST button;
    button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan());
    button.resize(170, 160); // larger than the picture, as the logo's button is
    button.setEnabled(false);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // Disabled, the centre of the larger button still shows the red picture, not a greyed one, and
    // the corner margin shows the face.
    QCOMPARE(PixelAt(button, QPoint(85, 80)), kRed);
    QCOMPARE(PixelAt(button, QPoint(2, 2)), Face(button));

    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // A click on a disabled button emits no clicked signal and leaves no hover behind.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(85, 80));
    QCOMPARE(clicks.count(), 0);
    QVERIFY(!button.pointerOver());
}

void ButtonTest::doubleClickCountsAsTwoClicks()
{
    CButtonST button;
    button.SetImagePair(SolidPicture(kRed), CButtonST::Cyan());
    button.resize(140, 134);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // The second press of a quick pair arrives as a double-click.
    const QPoint middle(70, 67);
    // A full click, then a double-click event standing in for the second press, then its release;
    // each press and release pair counts once, which makes 2.
    QTest::mouseClick(&button, Qt::LeftButton, {}, middle);
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(middle), button.mapToGlobal(QPointF(middle)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &second);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, middle);
    QCOMPARE(clicks.count(), 2);
}

void ButtonTest::buttonDrawsItsOwnFocus_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("focusWhenFlat");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("drawn");
    // Only a flat button with focus shown and the focus, or a framed button with the focus, draws
    // the line.
    QTest::newRow("flat, focus shown, focused") << true << true << true << true;
    QTest::newRow("flat, focus shown, not focused") << true << true << false << false;
    QTest::newRow("flat, focus not shown") << true << false << true << false;
    QTest::newRow("with its frame, focused") << false << false << true << true;
}

void ButtonTest::buttonDrawsItsOwnFocus()
{
    QFETCH(bool, flat);
    QFETCH(bool, focusWhenFlat);
    QFETCH(bool, focused);
    QFETCH(bool, drawn);
    QWidget window;
    window.resize(300, 200);
    auto* button = new CButtonST(&window);
    button->EnableBorder(false);
    button->EnableFlat(flat);
    button->EnableFocusWhenFlat(focusWhenFlat);
    QCOMPARE(button->SetImagePair(SolidPicture(kRed), CButtonST::Cyan()), 0);
    button->setGeometry(10, 10, 140, 134);
    auto* other = new QWidget(&window);
    // Takes the focus in the rows where the button should not have it.
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(200, 10, 20, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A focus the program gives, not one a key brought: a style would draw nothing for it.
    (focused ? static_cast<QWidget*>(button) : other)->setFocus(Qt::OtherFocusReason);
    QCOMPARE(button->hasFocus(), focused);

    // The dotted line runs 3 pixels in from the edge, over the picture.
    const QImage face = button->grab().toImage();
    const int inset = flat ? 3 : 4; // a framed button draws inside its one-pixel black frame
    int marked = 0;
    // Column `inset` is read over rows 20 to 109, well inside the red picture; more than 20 of
    // these 90 pixels off red counts as a focus line drawn.
    for (int y = 20; y < 110; ++y)
        marked += face.pixelColor(inset, y) != kRed;
    QCOMPARE(marked > 20, drawn);
}

QTEST_MAIN(ButtonTest)
#include "ButtonTest.moc"
