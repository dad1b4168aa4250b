// Draws every picture of the window program into PNG files named after their resource number,
// and the icon once more as a Windows icon file.
// Run by the build; change a picture here and rebuild. Shapes only, no text, so the result does
// not depend on the fonts of the build machine.
//
//   draw-pictures OUTPUT_DIR

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

// Keyed paints every pixel outside a shape in this colour, and moves any inner pixel that would
// match it.
const QColor kTransparent(0, 255, 255); // the colour key of every button picture
// Edge pixels are blended with the usual button face, so the rounded corners look smooth
// on the face the buttons fill in.
const QColor kFaceForEdges(240, 240, 240);
// The table in main gives grey frames to resting buttons and blue ones to hover, working and
// clicked-while-disconnected.
const QColor kGreyFrame(158, 164, 172);
const QColor kBlueFrame(38, 122, 224);

// Each button picture is one tile of this size; TileRect insets it by half a pixel so a 1-pixel
// outline falls on pixel centres.
constexpr int kTileWidth = 140;
constexpr int kTileHeight = 134;
constexpr qreal kTileRadius = 14;

enum class Tone { Colour, Grey, BlueTint };

QRectF TileRect() { return QRectF(0.5, 0.5, kTileWidth - 1, kTileHeight - 1); }

QPainterPath RoundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Coverage of `shape` on an image of `size`: 0 outside, 255 inside, in between on the edge.
QImage Coverage(QSize size, const std::function<void(QPainter&)>& shape)
{
    // A white brush on transparent: Keyed reads only the alpha, which antialiasing makes partial
    // along the edge.
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    shape(painter);
    return mask;
}

// Flattens an ARGB drawing to the 24-bit form of a keyed bitmap: fully outside pixels become
// the key colour, edge pixels are blended with the button face, and no inner pixel may
// happen to equal the key.
QImage Keyed(const QImage& drawing, const QImage& coverage)
{
    // RGB888 holds no alpha, which is why the outside is marked by the key colour.
    QImage out(drawing.size(), QImage::Format_RGB888);
    for (int y = 0; y < drawing.height(); ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const int cover = qAlpha(coverage.pixel(x, y));
            if (cover == 0) {
                out.setPixelColor(x, y, kTransparent);
                continue;
            }
            const QColor c = QColor::fromRgba(drawing.pixel(x, y));
            // Half coverage, cover 128, gives a of about 0.502, so a black pixel becomes 0 * 0.502
            // + 240 * 0.498, rounded to 120, in each channel.
            const qreal a = cover / 255.0;
            QColor mixed(qRound(c.red() * a + kFaceForEdges.red() * (1 - a)),
                         qRound(c.green() * a + kFaceForEdges.green() * (1 - a)),
                         qRound(c.blue() * a + kFaceForEdges.blue() * (1 - a)));
            // A pixel equal to the key would show as transparent on the button, so its red channel
            // moves from 0 to 1.
            if (mixed == kTransparent)
                mixed.setRed(1);
            out.setPixelColor(x, y, mixed);
        }
    }
    return out;
}

// Keeps each pixel's alpha and works on its qGray brightness; in BlueTint black becomes (30, 60,
// 120) and white (198, 223, 255), the blue channel reaching exactly 255, so no clamp is needed
// there.
QColor Toned(QColor c, Tone tone)
{
    if (tone == Tone::Colour)
        return c;
    const int luma = qGray(c.rgb());
    if (tone == Tone::Grey) {
        // Washed out a little: the grey pictures stand for "not available".
        const int g = qBound(0, 60 + luma * 3 / 4, 255);
        // Black maps to 60 and white to 60 + 191 = 251, so the range shrinks and lifts.
        return QColor(g, g, g, c.alpha());
    }
    // Dark parts become navy, white becomes a pale sky blue.
    return QColor(30 + luma * 66 / 100, 60 + luma * 64 / 100, 120 + luma * 53 / 100, c.alpha());
}

// ButtonPicture calls this before drawing the frame, so frames keep their colour in every tone.
void ApplyTone(QImage& image, Tone tone)
{
    if (tone == Tone::Colour)
        return;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, Toned(image.pixelColor(x, y), tone));
}

// --- the pieces of the two button pictures ------------------------------------------------

void DrawLaptop(QPainter& p)
{
    // Lid with a dark bezel and a blue screen.
    const QRectF lid(30, 74, 80, 44);
    // The lid spans x 30 to 110 and y 74 to 118, where the base starts, below the sheet at the top
    // of the tile.
    QLinearGradient bezel(lid.topLeft(), lid.bottomLeft());
    bezel.setColorAt(0, QColor(86, 94, 108));
    bezel.setColorAt(1, QColor(52, 58, 70));
    p.setPen(QPen(QColor(40, 44, 54), 1));
    p.setBrush(bezel);
    p.drawRoundedRect(lid, 4, 4);

    const QRectF screen = lid.adjusted(5, 5, -5, -5);
    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0, QColor(126, 196, 255));
    glass.setColorAt(1, QColor(30, 104, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawRect(screen);
    // A soft reflection across the screen.
    QPainterPath shine;
    // The reflection slants from 55 % of the width on the top edge to 25 % on the bottom edge.
    shine.moveTo(screen.topLeft());
    shine.lineTo(screen.left() + screen.width() * 0.55, screen.top());
    shine.lineTo(screen.left() + screen.width() * 0.25, screen.bottom());
    shine.lineTo(screen.bottomLeft());
    shine.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 48));
    p.drawPath(shine);

    // Base seen from the front.
    QPainterPath base;
    // The bottom edge, x 18 to 122, is wider than the top, x 24 to 116, with both lower corners
    // rounded.
    base.moveTo(24, 118);
    base.lineTo(116, 118);
    base.lineTo(122, 125);
    base.quadTo(122, 127, 119, 127);
    base.lineTo(21, 127);
    base.quadTo(18, 127, 18, 125);
    base.closeSubpath();
    QLinearGradient metal(0, 118, 0, 127);
    metal.setColorAt(0, QColor(222, 226, 232));
    metal.setColorAt(1, QColor(150, 156, 166));
    p.setPen(QPen(QColor(110, 116, 126), 1));
    p.setBrush(metal);
    p.drawPath(base);
    p.setPen(QPen(QColor(120, 126, 136), 1));
    // The half-pixel y keeps the 1-pixel line on a single row of pixels.
    p.drawLine(QPointF(60, 121.5), QPointF(80, 121.5));
}

void DrawArrow(QPainter& p, qreal centreX, qreal fromY, qreal toY, QColor light, QColor dark)
{
    // A broad arrow from fromY to its tip at toY (up or down).
    const qreal dir = toY > fromY ? 1 : -1;
    const qreal shaft = 9, head = 19, headLength = 17;
    // The play data arrow from 44 to 100 has its neck at 100 - 17 = 83; the upload arrow from 100
    // to 44 has it at 44 + 17 = 61.
    const qreal neck = toY - dir * headLength;
    QPainterPath arrow;
    arrow.moveTo(centreX - shaft, fromY);
    arrow.lineTo(centreX + shaft, fromY);
    arrow.lineTo(centreX + shaft, neck);
    arrow.lineTo(centreX + head, neck);
    arrow.lineTo(centreX, toY);
    arrow.lineTo(centreX - head, neck);
    arrow.lineTo(centreX - shaft, neck);
    arrow.closeSubpath();
    QLinearGradient fill(centreX - head, 0, centreX + head, 0);
    fill.setColorAt(0, light);
    fill.setColorAt(1, dark);
    // Round joins keep the head's sharp corners from sticking out in the outline.
    p.setPen(QPen(dark.darker(150), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(arrow);
    p.setPen(QPen(QColor(255, 255, 255, 110), 1.5));
    // A translucent highlight down the left edge of the shaft, stopping one pixel short of the
    // neck whichever way the arrow points.
    p.drawLine(QPointF(centreX - shaft + 2.5, fromY + dir * 2), QPointF(centreX - shaft + 2.5, neck - dir * 1));
}

void DrawPaper(QPainter& p, const QRectF& sheet, bool foldedCorner)
{
    // With fold 0 the outline is a plain rectangle, its two corner points then coinciding.
    const qreal fold = foldedCorner ? 11 : 0;
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    // Shadow first, a little offset.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow is filled first so the white sheet covers all of it but the 2-pixel offset.
    p.drawPath(outline.translated(2, 2));
    p.setPen(QPen(QColor(120, 128, 140), 1));
    p.setBrush(Qt::white);
    p.drawPath(outline);
    // The ear fills the cut corner's triangle in a darker tint, outlined with the pen still set
    // for the sheet.
    if (foldedCorner) {
        QPainterPath ear;
        ear.moveTo(sheet.right() - fold, sheet.top());
        ear.lineTo(sheet.right() - fold, sheet.top() + fold);
        ear.lineTo(sheet.right(), sheet.top() + fold);
        ear.closeSubpath();
        p.setBrush(QColor(214, 220, 228));
        p.drawPath(ear);
    }
}

void DrawScoreSheet(QPainter& p)
{
    // The sheet spans y 8 to 60, above the lid at 74; the arrow, drawn later, crosses both.
    const QRectF sheet(36, 8, 68, 52);
    DrawPaper(p, sheet, false);
    // Header band with a little flag.
    const QRectF header(sheet.left() + 1, sheet.top() + 1, sheet.width() - 1, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(46, 150, 70));
    p.drawRect(header);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(QPointF(header.left() + 5.5, header.top() + 1.5), QPointF(header.left() + 5.5, header.bottom() - 1));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 70, 56));
    QPolygonF flag;
    flag << QPointF(header.left() + 6, header.top() + 1.5) << QPointF(header.left() + 11, header.top() + 3.5)
         << QPointF(header.left() + 6, header.top() + 5.5);
    p.drawPolygon(flag);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRect(QRectF(header.left() + 16, header.top() + 3.5, 26, 2.5));

    // A grid of holes and strokes: light rows, a darker first column, marks for the scores.
    const qreal top = header.bottom() + 3, left = sheet.left() + 4, right = sheet.right() - 4;
    const int rows = 5, columns = 6;
    // With the sheet's numbers, top is 18 + 3 = 21, left 40 and right 100, so each of the six
    // columns is 10 wide and the five rows end at 56, inside the sheet's bottom at 60.
    const qreal rowHeight = 7, columnWidth = (right - left) / columns;
    for (int r = 0; r < rows; ++r) {
        const qreal y = top + r * rowHeight;
        if (r % 2 == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(232, 242, 234));
            p.drawRect(QRectF(left, y, right - left, rowHeight));
        }
        for (int c = 0; c < columns; ++c) {
            const qreal x = left + c * columnWidth;
            p.setPen(Qt::NoPen);
            p.setBrush(c == 0 ? QColor(60, 70, 84) : QColor(96, 106, 120));
            // The first column holds a long dark bar; in the others the c * 3 term drops out
            // modulo 3, so mark widths follow the row: 3, 4, 5, 3, 4 from the top.
            const qreal markWidth = c == 0 ? columnWidth - 3 : 3 + ((r * 7 + c * 3) % 3);
            p.drawRect(QRectF(x + 1.5, y + 2, markWidth, 3));
        }
    }
    p.setPen(QPen(QColor(190, 200, 206), 0.8));
    p.setBrush(Qt::NoBrush);
    for (int c = 1; c < columns; ++c)
        p.drawLine(QPointF(left + c * columnWidth, top), QPointF(left + c * columnWidth, top + rows * rowHeight));
    // One circled score, as a player marks a birdie.
    p.setPen(QPen(QColor(220, 60, 50), 1.2));
    // Centred at x 77 and y 31.5, in column 3 and row 1, counting from 0.
    p.drawEllipse(QPointF(left + 3.5 * columnWidth + 2, top + 1.5 * rowHeight), 4.2, 3.6);
}

void DrawDocument(QPainter& p)
{
    // The sheet spans x 44 to 96 and y 6 to 64, with a folded corner.
    const QRectF sheet(44, 6, 52, 58);
    DrawPaper(p, sheet, true);
    // Text lines, and a small chip mark that says "program".
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(38, 122, 224));
    // The chip is 12 by 10 at (50, 13); the loop below adds three pins above and three below, at x
    // 52.5, 56 and 59.5.
    p.drawRoundedRect(QRectF(sheet.left() + 6, sheet.top() + 7, 12, 10), 1.5, 1.5);
    p.setPen(QPen(QColor(38, 122, 224), 1));
    for (int i = 0; i < 3; ++i) {
        const qreal x = sheet.left() + 8.5 + i * 3.5;
        p.drawLine(QPointF(x, sheet.top() + 5), QPointF(x, sheet.top() + 7));
        p.drawLine(QPointF(x, sheet.top() + 17), QPointF(x, sheet.top() + 19));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 130, 146));
    const qreal widths[] = {20, 32, 40, 28, 38, 24};
    for (int i = 0; i < 6; ++i) {
        // The first two lines sit right of the chip at y 15 and 20, at 0.6 of their widths; the
        // other four start at x 50 at y 29, 35.5, 42 and 48.5.
        const qreal y = sheet.top() + (i < 2 ? 9 + i * 5 : 23 + (i - 2) * 6.5);
        const qreal x = sheet.left() + (i < 2 ? 21 : 6);
        p.drawRect(QRectF(x, y, i < 2 ? widths[i] * 0.6 : widths[i], 2.6));
    }
}

void DrawTileBackground(QPainter& p)
{
    // White at the top fading to pale blue at the bottom, filling only the rounded tile.
    QLinearGradient fill(0, 0, 0, kTileHeight);
    fill.setColorAt(0, QColor(255, 255, 255));
    fill.setColorAt(1, QColor(226, 234, 244));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(RoundedPath(TileRect(), kTileRadius));
}

void DrawFrame(QPainter& p, QColor colour)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 3));
    // Each inset shrinks the radius by the same amount, so the 3-pixel outer ring and the lighter
    // 1-pixel inner ring stay concentric.
    p.drawPath(RoundedPath(TileRect().adjusted(1.5, 1.5, -1.5, -1.5), kTileRadius - 1.5));
    p.setPen(QPen(colour.lighter(130), 1));
    p.drawPath(RoundedPath(TileRect().adjusted(3.5, 3.5, -3.5, -3.5), kTileRadius - 3.5));
}

enum class Subject { PlayData, Upload };

// The order matters: background and pieces, then the tone over all of them, then the frame in its
// own colour, and last the keying that cuts the corners.
QImage ButtonPicture(Subject subject, Tone tone, QColor frame)
{
    QImage art(kTileWidth, kTileHeight, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        DrawTileBackground(p);
        if (subject == Subject::PlayData) {
            // Sheet, then laptop, then arrow, so the arrow lies on top of both.
            DrawScoreSheet(p);
            DrawLaptop(p);
            DrawArrow(p, 70, 44, 100, QColor(120, 214, 96), QColor(34, 140, 52));
        } else {
            DrawDocument(p);
            DrawLaptop(p);
            DrawArrow(p, 70, 100, 44, QColor(255, 190, 80), QColor(226, 112, 20));
        }
    }
    ApplyTone(art, tone);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        DrawFrame(p, frame);
    }
    // Only the rounded tile counts as inside, so its corners become the key colour.
    const QImage cover = Coverage(art.size(), [](QPainter& p) { p.drawPath(RoundedPath(TileRect(), kTileRadius)); });
    return Keyed(art, cover);
}

// --- the logo ---------------------------------------------------------------------------

QImage Logo()
{
    const QSize size(100, 100);
    const QPointF centre(50, 50);
    QImage art(size, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient's centre sits up and left of the disc's centre, lighting it from that side.
        QRadialGradient disc(QPointF(38, 32), 66);
        disc.setColorAt(0, QColor(92, 196, 96));
        disc.setColorAt(1, QColor(10, 96, 48));
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(centre, 48.5, 48.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 210), 2.5));
        // A white ring 5.5 pixels inside the disc's edge.
        p.drawEllipse(centre, 43, 43);

        // The putting green, the hole and the pin with its flag.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(196, 236, 150));
        // The flat ellipse is the green; the dark one at (46, 71) is the hole, where the pin
        // stands.
        p.drawEllipse(QPointF(50, 72), 30, 9);
        p.setBrush(QColor(20, 60, 30));
        p.drawEllipse(QPointF(46, 71), 4, 1.6);
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(46, 70.5), QPointF(46, 20));
        QPainterPath flag;
        flag.moveTo(47, 20);
        // Two matching cubic curves make the top and bottom edges wave alike, 15 to 16 pixels
        // apart.
        flag.cubicTo(58, 17, 62, 27, 74, 24);
        flag.lineTo(74, 39);
        flag.cubicTo(62, 42, 58, 32, 47, 36);
        flag.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(236, 64, 48));
        p.drawPath(flag);

        // The ball, with a highlight and a few dimples.
        QRadialGradient ball(QPointF(62, 63), 8);
        ball.setColorAt(0, Qt::white);
        ball.setColorAt(1, QColor(206, 212, 218));
        p.setBrush(ball);
        p.setPen(QPen(QColor(140, 150, 160), 0.8));
        // The ball at (64, 66) is lit from its gradient's centre at (62, 63), up and left, as with
        // the disc.
        p.drawEllipse(QPointF(64, 66), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(170, 178, 188));
        for (const QPointF d : {QPointF(62, 65), QPointF(66, 64), QPointF(64, 68.5), QPointF(67.5, 68)})
            p.drawEllipse(d, 0.8, 0.8);
    }
    // The same circle as the disc, so everything outside it is keyed out.
    const QImage cover = Coverage(size, [&](QPainter& p) { p.drawEllipse(centre, 48.5, 48.5); });
    return Keyed(art, cover);
}

// --- the progress bar ---------------------------------------------------------------------

QImage GlossyBar(QColor top, QColor upper, QColor lower, QColor bottom, QColor edge)
{
    // The bar is opaque RGB and is not keyed.
    QImage bar(510, 25, QImage::Format_RGB888);
    QPainter p(&bar);
    QLinearGradient fill(0, 0, 0, bar.height());
    fill.setColorAt(0, top);
    // The close stops at 0.48 and 0.52 change the colour sharply at mid height, which gives the
    // glossy split.
    fill.setColorAt(0.48, upper);
    fill.setColorAt(0.52, lower);
    fill.setColorAt(1, bottom);
    p.fillRect(bar.rect(), fill);
    p.setPen(edge);
    // Edge lines on the first and last rows, and a translucent white line on row 1 below the top
    // edge.
    p.drawLine(0, 0, bar.width() - 1, 0);
    p.drawLine(0, bar.height() - 1, bar.width() - 1, bar.height() - 1);
    p.setPen(QColor(255, 255, 255, 120));
    p.drawLine(0, 1, bar.width() - 1, 1);
    return bar;
}

// --- the application icon -----------------------------------------------------------------

QImage Icon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn in a 64-unit square scaled to the size: 0.25 for 16 pixels, 4 for 256.
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient fill(0, 0, 0, 64);
    fill.setColorAt(0, QColor(76, 182, 84));
    fill.setColorAt(1, QColor(14, 104, 52));
    p.setPen(QPen(QColor(8, 70, 36), 1));
    p.setBrush(fill);
    // The square sits 2.5 units in on every side, which the 1-unit outline does not reach past.
    p.drawRoundedRect(QRectF(2.5, 2.5, 59, 59), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(196, 236, 150));
    p.drawEllipse(QPointF(32, 50), 20, 6);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(28, 50), QPointF(28, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 64, 48));
    QPolygonF flag;
    flag << QPointF(29.5, 11) << QPointF(48, 18.5) << QPointF(29.5, 26);
    p.drawPolygon(flag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(40, 46), 4.5, 4.5);
    return icon;
}

bool Save(const QImage& image, const QString& directory, const QString& name)
{
    // A failure is printed and returned but does not stop main.
    const QString path = directory + "/" + name + ".png";
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "draw-pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

// Appends the low `bytes` bytes of value, lowest first: 0x0102 with 2 gives 0x02, then 0x01.
void PutLittleEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The icon group as a Windows icon file, every size a PNG entry (the system reads those since
// Vista), for the Windows program's resources.
bool SaveIconFile(const QList<QImage>& sizes, const QString& directory, const QString& name)
{
    // An icon file starts with a 6-byte header and one 16-byte entry per image; the images follow
    // in entry order.
    constexpr int kHeaderSize = 6;
    constexpr int kEntrySize = 16;
    QList<QByteArray> encoded;
    for (const QImage& image : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A PNG that fails to encode returns false before any file is opened, and without a
        // message.
        if (!image.save(&buffer, "PNG"))
            return false;
        encoded.append(png);
    }
    QByteArray file;
    PutLittleEndian(file, 0, 2);
    PutLittleEndian(file, 1, 2); // an icon, not a cursor
    PutLittleEndian(file, static_cast<quint32>(sizes.size()), 2);
    // The first image follows header and entries, with six sizes at 6 + 16 * 6 = 102; each entry
    // then adds its PNG's size for the next.
    quint32 offset = kHeaderSize + kEntrySize * static_cast<quint32>(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // 256 does not fit the byte and is written as 0.
        PutLittleEndian(file, static_cast<quint32>(sizes[i].width() & 0xFF), 1);
        PutLittleEndian(file, static_cast<quint32>(sizes[i].height() & 0xFF), 1);
        PutLittleEndian(file, 0, 2); // no palette
        PutLittleEndian(file, 1, 2); // planes
        PutLittleEndian(file, 32, 2); // bits per pixel
        PutLittleEndian(file, static_cast<quint32>(encoded[i].size()), 4);
        PutLittleEndian(file, offset, 4);
        offset += static_cast<quint32>(encoded[i].size());
    }
    for (const QByteArray& png : encoded)
        file.append(png);
    QFile out(QDir(directory).filePath(name + ".ico"));
    // A short write or failed flush counts as a failure, as does a failed open.
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.flush()) {
        std::fprintf(stderr, "draw-pictures: cannot write %s\n", qPrintable(out.fileName()));
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    // Exit code 2 for wrong usage, 1 for any failure to create or write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-pictures OUTPUT_DIR\n");
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parent folders and succeeds when the directory already exists.
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "draw-pictures: cannot create %s\n", argv[1]);
        return 1;
    }

    struct Button {
        int number;
        Subject subject;
        Tone tone;
        QColor frame;
    };
    // Each subject has six states in the same order: three coloured, then grey, blue-tinted and
    // grey for the not-connected ones.
    const Button buttons[] = {
        {137, Subject::PlayData, Tone::Colour, kGreyFrame},   // connected, rest
        {138, Subject::PlayData, Tone::Colour, kBlueFrame},   // connected, hover
        {139, Subject::PlayData, Tone::Colour, kBlueFrame},   // working
        {150, Subject::PlayData, Tone::Grey, kGreyFrame},     // disconnected, rest
        {151, Subject::PlayData, Tone::BlueTint, kBlueFrame}, // disconnected, hover
        {152, Subject::PlayData, Tone::Grey, kBlueFrame},     // clicked while not connected
        {140, Subject::Upload, Tone::Colour, kGreyFrame},
        {141, Subject::Upload, Tone::Colour, kBlueFrame},
        {142, Subject::Upload, Tone::Colour, kBlueFrame},
        {153, Subject::Upload, Tone::Grey, kGreyFrame},
        {148, Subject::Upload, Tone::BlueTint, kBlueFrame},
        {149, Subject::Upload, Tone::Grey, kBlueFrame},
    };
    bool ok = true;
    // &= keeps going after a failure, so every picture is attempted and the exit code still
    // reports it.
    for (const Button& b : buttons)
        ok &= Save(ButtonPicture(b.subject, b.tone, b.frame), directory, QString("bitmap-%1").arg(b.number));
    ok &= Save(Logo(), directory, "bitmap-145");
    ok &= Save(GlossyBar(QColor(196, 244, 170), QColor(112, 206, 84), QColor(66, 176, 46), QColor(120, 214, 92),
                         QColor(44, 128, 34)),
               directory, "bitmap-154");
    ok &= Save(GlossyBar(QColor(250, 250, 250), QColor(232, 232, 232), QColor(216, 216, 216), QColor(236, 236, 236),
                         QColor(168, 168, 168)),
               directory, "bitmap-156");
    QList<QImage> iconSizes;
    // Each size goes out as its own PNG and is kept, in this order, for the icon file.
    for (int size : {16, 24, 32, 48, 64, 256}) {
        iconSizes.append(Icon(size));
        ok &= Save(iconSizes.last(), directory, QString("icon-128-%1").arg(size));
    }
    ok &= SaveIconFile(iconSizes, directory, "icon-128");
    return ok ? 0 : 1;
}
