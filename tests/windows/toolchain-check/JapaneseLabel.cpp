// Shows a label with Japanese text and saves what it drew as a PNG, so a screenshot needs no
// tool from outside Wine.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: japanese-label OUTPUT.png\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    QLabel label(QStringLiteral("ゴルフ場データを更新しました\n日本語の表示：①②③ ～ ｱｲｳ"));
    label.setMargin(12);
    QFont font = label.font();
    font.setPointSize(14);
    label.setFont(font);
    label.show();

    int status = 0;
    QTimer::singleShot(0, &label, [&] {
        if (!label.grab().save(output, "PNG")) {
            std::fprintf(stderr, "japanese-label: cannot write %s\n", argv[1]);
            status = 1;
        }
        app.quit();
    });
    app.exec();
    return status;
}
