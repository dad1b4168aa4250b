// The text progress bar, checked on what it draws: its text or percentage, the position it
// returns, when it repaints, and the bar and track pictures side by side.

#include "CTextProgressCtrl.h"
#include "Pictures.h"

#include <QEvent>
#include <QtTest>

namespace {

class CountingFilter : public QObject {
public:
    int paints = 0;
    // Repaints the widget asked for: delivered at once for repaint(), later for update(). The
    // system's own exposes paint without one (Wine sends one after a paint, even at once).
    int updateRequests = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        if (event->type() == QEvent::UpdateRequest)
            ++updateRequests;
        return false;
    }
};

} // namespace

class ProgressBarTest : public QObject {
    Q_OBJECT

private slots:
    void progressText_data();
    void progressText();
    void emptyTextBringsThePercentageBack();
    void setPosReturnsThePreviousPosition();
    void progressRepaintsOnlyWhenTheFilledWidthChanges();
    void progressDrawsBarAndTrackAligned();
};

void ProgressBarTest::progressText_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("nothing at 0") << 0 << "" << "";
    QTest::newRow("51%") << 51 << "" << "51%";
    QTest::newRow("29% is not 28%") << 29 << "" << "29%";
    QTest::newRow("57% is not 56%") << 57 << "" << "57%";
    QTest::newRow("1%") << 1 << "" << "1%";
    QTest::newRow("100%") << 100 << "" << "100%";
    QTest::newRow("text replaces the percentage") << 100 << QString::fromUtf8("完了しました。")
                                                  << QString::fromUtf8("完了しました。");
    QTest::newRow("text also at 0") << 0 << "Device removed!" << "Device removed!";
}

void ProgressBarTest::progressText()
{
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    CTextProgressCtrl progress;
    progress.SetPos(position);
    progress.setText(text);
    QCOMPARE(progress.displayText(), shown);
}

void ProgressBarTest::emptyTextBringsThePercentageBack()
{
    CTextProgressCtrl progress;
    progress.SetPos(40);
    progress.setText(QStringLiteral("abc"));
    QCOMPARE(progress.text(), QStringLiteral("abc"));
    progress.setText(QString());
    QCOMPARE(progress.text(), QString());
    QCOMPARE(progress.displayText(), QStringLiteral("40%"));
}

void ProgressBarTest::setPosReturnsThePreviousPosition()
{
    CTextProgressCtrl progress;
    QCOMPARE(progress.SetPos(25), 0);
    QCOMPARE(progress.SetPos(140), 25); // stored as given
    QCOMPARE(progress.SetPos(-3), 140);
    QCOMPARE(progress.GetPos(), -3);
}

void ProgressBarTest::progressRepaintsOnlyWhenTheFilledWidthChanges()
{
#ifdef Q_OS_WIN
    QSKIP("Qt's Windows platform asks for repaints of its own around a paint (under Wine at least), "
          "among which the bar's cannot be counted");
#endif
    CTextProgressCtrl progress;
    progress.resize(50, 25); // one position is half a pixel here
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    CountingFilter counter;
    progress.installEventFilter(&counter);
    // The paints a new window is still owed come late on some window systems (Wine's): wait
    // until a pause brings none.
    for (int before = -1, pauses = 0; before != counter.paints && pauses < 50; ++pauses) {
        before = counter.paints;
        QTest::qWait(100);
    }
    counter.updateRequests = 0;

    progress.SetPos(51);
    QCOMPARE(counter.updateRequests, 1); // at once, not later
    progress.SetPos(51);
    QCOMPARE(counter.updateRequests, 1);
    progress.SetPos(10); // 5 pixels
    QCOMPARE(counter.updateRequests, 2);
    progress.SetPos(11); // still 5 pixels
    QCOMPARE(counter.updateRequests, 2);
    QCoreApplication::processEvents(); // nothing left for later
    QCOMPARE(counter.updateRequests, 2);
}

void ProgressBarTest::progressDrawsBarAndTrackAligned()
{
    CTextProgressCtrl progress;
    progress.resize(510, 25);
    progress.SetPos(51);
    const QImage drawn = progress.grab().toImage();
    const QImage bar = PictureImage(154);
    const QImage track = PictureImage(156);
    QCOMPARE(drawn.pixelColor(3, 3), bar.pixelColor(3, 3));
    QCOMPARE(drawn.pixelColor(259, 3), bar.pixelColor(259, 3));
    QCOMPARE(drawn.pixelColor(261, 3), track.pixelColor(261, 3));
    QCOMPARE(drawn.pixelColor(505, 20), track.pixelColor(505, 20));
    // The text sits in the middle: some pixels there are neither bar nor track.
    bool textDrawn = false;
    for (int x = 230; x < 290 && !textDrawn; ++x)
        for (int y = 5; y < 20 && !textDrawn; ++y)
            textDrawn = drawn.pixelColor(x, y) != (x < 260 ? bar : track).pixelColor(x, y);
    QVERIFY(textDrawn);

    CTextProgressCtrl empty;
    empty.resize(510, 25);
    const QImage blank = empty.grab().toImage();
    for (int x = 0; x < 510; x += 7)
        QCOMPARE(blank.pixelColor(x, 12), track.pixelColor(x, 12));
}

QTEST_MAIN(ProgressBarTest)
#include "ProgressBarTest.moc"
