/*
 * Shows one loaded play data model in a window: a table lists its sessions, and choosing a row
 * hands that session to a picture widget and refills the distance and club tables from the model.
 * The picture widget lays the round out again on every session change and resize and keeps the
 * result, so painting only replays it through PaintRoundPicture. OfferRoundViewer loads the CSV
 * and asks before building the window, which deletes itself when closed.
 */
#include "RoundViewer.h"

#include "HolePalette.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// The question OfferRoundViewer passes to `ask`; UTF-8, converted with QString::fromUtf8 there.
const char* const RoundViewer::kTextOfferViewer = "取り込んだプレーデータを表示しますか？";

namespace {

// The window's frame is unknown until it is shown; this much of the screen is kept for it.
constexpr QMargins kFrameAllowance(8, 32, 8, 8);

QColor ToQColor(const teedesk::PlotColour& colour) { return QColor(colour.red, colour.green, colour.blue); }

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Starts with no rows; cells are read-only, clicks select whole rows, row numbers are hidden and
// the last column takes the spare width.
QTableWidget* MakeTable(const QStringList& headers, QWidget* parent)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Fills a row that already exists, the table taking each item; columns from `rightAlignedFrom` on
// are right aligned, so 2 aligns only the session list's hole count.
void SetRow(QTableWidget* table, int row, const QStringList& cells, int rightAlignedFrom)
{
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        if (column >= rightAlignedFrom)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, column, item);
    }
}

} // namespace

// The round's picture, laid out again for every size the widget takes.
class RoundPictureView : public QWidget {
public:
    explicit RoundPictureView(QWidget* parent) : QWidget(parent)
    {
        setMinimumSize(480, 360);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // The session is not owned, and null clears the picture. The layout is redone at once, so
    // picture() is current straight after the call.
    void SetSession(const teedesk::RoundSession* session)
    {
        m_session = session;
        LayOut();
    }

    const teedesk::RoundPicture& picture() const { return m_picture; }

protected:
    // The layout's coordinates are pixels of the widget's current size, so every resize lays it
    // out again.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        LayOut();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        if (m_session)
            PaintRoundPicture(painter, m_picture);
        else
            painter.fillRect(rect(), palette().window());
    }

private:
    // With no session the picture is reset to a default one, which picture() then returns;
    // update() only schedules the repaint.
    void LayOut()
    {
        m_picture = m_session ? teedesk::LayOutRound(*m_session, {static_cast<double>(width()), static_cast<double>(height())})
                              : teedesk::RoundPicture{};
        update();
    }

    const teedesk::RoundSession* m_session = nullptr;
    teedesk::RoundPicture m_picture;
};

// Draws in a fixed order, later items over earlier: background, title, tracks, markers, labels,
// hole numbers, legend, scale bar, north arrow, empty text. save and restore keep the pens,
// brushes and fonts set here from reaching the caller.
void PaintRoundPicture(QPainter& painter, const teedesk::RoundPicture& picture)
{
    using teedesk::RoundPicture;
    painter.save();
    painter.fillRect(QRectF(0, 0, picture.width, picture.height), ToQColor(teedesk::HolePalette::kBackground));

    // Layout sizes are truncated to whole pixels, so 13.7 becomes 13.
    QFont titleFont = painter.font();
    titleFont.setPixelSize(static_cast<int>(picture.titleSize));
    titleFont.setBold(true);
    QFont textFont = painter.font();
    textFont.setPixelSize(static_cast<int>(picture.textSize));
    QFont smallFont = textFont;
    smallFont.setPixelSize(static_cast<int>(picture.LabelSize()));
    const QColor ink(0x20, 0x20, 0x20);

    painter.setFont(titleFont);
    painter.setPen(ink);
    painter.drawText(QPointF(picture.titleAt.x, picture.titleAt.y), Utf8(picture.title));

    for (const teedesk::PlotHole& hole : picture.holes) {
        // moveTo at each run's start keeps separate runs of one hole from being joined by a line.
        QPainterPath path;
        for (const auto& run : hole.runs)
            for (size_t k = 0; k < run.size(); ++k) {
                if (k == 0)
                    path.moveTo(run[k].x, run[k].y);
                else
                    path.lineTo(run[k].x, run[k].y);
            }
        QPen pen(ToQColor(hole.colour), RoundPicture::kTrackWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

    painter.setFont(smallFont);
    for (const teedesk::PlotMark& mark : picture.marks) {
        painter.setBrush(ToQColor(mark.colour));
        // Putts are squares of side kPuttSide centred on the point, hence the half-side offset;
        // other shots are circles of radius kShotRadius, both outlined in white.
        if (mark.putt) {
            painter.setPen(QPen(Qt::white, 1));
            const double half = RoundPicture::kPuttSide / 2;
            painter.drawRect(QRectF(mark.at.x - half, mark.at.y - half, RoundPicture::kPuttSide, RoundPicture::kPuttSide));
        } else {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.drawEllipse(QPointF(mark.at.x, mark.at.y), RoundPicture::kShotRadius, RoundPicture::kShotRadius);
        }
    }
    // Labels over every marker, so a neighbour's marker never hides one.
    for (const teedesk::PlotMark& mark : picture.marks) {
        if (mark.label.empty())
            continue;
        // When the layout gives a leader point, a thin grey line ties the marker's centre to it.
        if (mark.leaderTo) {
            painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.8));
            painter.drawLine(QPointF(mark.at.x, mark.at.y), QPointF(mark.leaderTo->x, mark.leaderTo->y));
        }
        painter.setPen(ink);
        painter.drawText(QPointF(mark.labelAt.x, mark.labelAt.y), Utf8(mark.label));
    }

    QFont numberFont = textFont;
    numberFont.setPixelSize(static_cast<int>(RoundPicture::kNumberSize));
    numberFont.setBold(true);
    painter.setFont(numberFont);
    for (const teedesk::PlotHoleNumber& number : picture.holeNumbers) {
        const QRectF box(number.box.left, number.box.top, number.box.Width(), number.box.Height());
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(ToQColor(number.colour));
        painter.drawRoundedRect(box, 3, 3);
        painter.setPen(ToQColor(teedesk::HolePalette::kNumberInk));
        painter.drawText(box, Qt::AlignCenter, Utf8(number.text));
    }

    painter.setFont(textFont);
    for (const teedesk::PlotLegendEntry& entry : picture.legend) {
        // A 4-pixel line of length kSwatchLength, 4 pixels above the baseline at `at`, then the
        // label 6 pixels after the line's end.
        painter.setPen(QPen(ToQColor(entry.colour), 4));
        painter.drawLine(QPointF(entry.at.x, entry.at.y - 4), QPointF(entry.at.x + RoundPicture::kSwatchLength, entry.at.y - 4));
        painter.setPen(ink);
        painter.drawText(QPointF(entry.at.x + RoundPicture::kSwatchLength + 6, entry.at.y), Utf8(entry.label));
    }

    // A bracket whose ends rise 5 pixels: start (20, 300) and length 100 give (20, 295), (20,
    // 300), (120, 300), (120, 295), with the label at x 126.
    if (picture.scale.length > 0) {
        const teedesk::PlotScaleBar& scale = picture.scale;
        painter.setPen(QPen(ink, 2));
        painter.setBrush(Qt::NoBrush);
        const QPointF points[] = {{scale.start.x, scale.start.y - 5},
                                  {scale.start.x, scale.start.y},
                                  {scale.start.x + scale.length, scale.start.y},
                                  {scale.start.x + scale.length, scale.start.y - 5}};
        painter.drawPolyline(points, 4);
        painter.drawText(QPointF(scale.start.x + scale.length + 6, scale.start.y), Utf8(scale.label));
    }
    // An upward arrow with a notch: tip (50, 40) and length 30 give (50, 40), (56, 70), (50, 64),
    // (44, 70), and the N sits in a 40-pixel-wide box from y 72.
    if (picture.northLength > 0) {
        const teedesk::PlotPoint tip = picture.northAt;
        const double length = picture.northLength;
        const QPointF arrow[] = {{tip.x, tip.y}, {tip.x + 6, tip.y + length}, {tip.x, tip.y + length - 6}, {tip.x - 6, tip.y + length}};
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPolygon(arrow, 4);
        painter.setPen(ink);
        const QRectF below(tip.x - 20, tip.y + length + 2, 40, picture.textSize + 4);
        painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("N"));
    }
    // Centred in a box 400 pixels wide and two text sizes high around emptyAt.
    if (!picture.emptyText.empty()) {
        painter.setPen(QColor(0x60, 0x60, 0x60));
        const QRectF around(picture.emptyAt.x - 200, picture.emptyAt.y - picture.textSize, 400, 2 * picture.textSize);
        painter.drawText(around, Qt::AlignCenter, Utf8(picture.emptyText));
    }
    painter.restore();
}

// Qt::Window makes it a separate window even with a parent, which still owns it.
RoundViewer::RoundViewer(teedesk::RoundViewerModel model, const QString& csvPath, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(std::move(model))
{
    setWindowTitle(QStringLiteral("プレーデータ - %1").arg(csvPath));

    m_sessionList = MakeTable({QStringLiteral("日時"), QStringLiteral("ゴルフ場"), QStringLiteral("ホール")}, this);
    m_sessionList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row k is filled from the k-th entry of Sessions(), and ShowSession passes the row number to
    // m_model.Session.
    const std::vector<teedesk::SessionRow> sessions = m_model.Sessions();
    m_sessionList->setRowCount(static_cast<int>(sessions.size()));
    for (int row = 0; row < m_sessionList->rowCount(); ++row) {
        const teedesk::SessionRow& session = sessions[static_cast<size_t>(row)];
        SetRow(m_sessionList, row, {Utf8(session.when), Utf8(session.golfCourse), QString::number(session.holes)}, 2);
    }
    m_sessionList->resizeColumnsToContents();

    m_picture = new RoundPictureView(this);
    m_distanceTable = MakeTable({QStringLiteral("ホール"), QStringLiteral("打"), QStringLiteral("クラブ"),
                                 QStringLiteral("ライ"), QStringLiteral("距離 (m)")},
                                this);
    m_clubTable = MakeTable({QStringLiteral("クラブ"), QStringLiteral("回数"), QStringLiteral("平均 (m)"),
                             QStringLiteral("最長 (m)")},
                            this);
    m_tables = new QTabWidget(this);
    m_tables->addTab(m_distanceTable, QStringLiteral("距離"));
    m_tables->addTab(m_clubTable, QStringLiteral("クラブ"));

    // Stretch 1 to 3: the tables take most of the left column's spare height.
    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(m_sessionList);
    left->addWidget(m_tables);
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 3);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(m_picture);
    // Only the picture takes spare width; 440 plus 740 is kPreferredSize's 1180.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({440, 740});
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(split);

    // Connected before SelectRow(0), so that first selection already runs ShowSession and the
    // picture and tables start filled.
    connect(m_sessionList, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { ShowSession(row); });
    if (m_sessionList->rowCount() > 0)
        SelectRow(0);
    FitAndCentre(parent);
}

void RoundViewer::FitAndCentre(const QWidget* owner)
{
    // The owner's window's screen, else the primary one; with no screen the window only takes
    // kPreferredSize and is not moved.
    const QWidget* ownerWindow = owner ? owner->window() : nullptr;
    QScreen* screen = ownerWindow ? ownerWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(kPreferredSize);
        return;
    }
    const QRect available = screen->availableGeometry();
    // A usable area of 1366 by 728 less the allowance leaves 1350 by 688, so 1180 by 720 becomes
    // 1180 by 688.
    resize(kPreferredSize.boundedTo(available.marginsRemoved(kFrameAllowance).size()));

    // The frame is estimated as the client area plus the allowance, centred on the owner's frame
    // or on the screen.
    QRect frame = QRect(QPoint(0, 0), size()).marginsAdded(kFrameAllowance);
    frame.moveCenter(ownerWindow ? ownerWindow->frameGeometry().center() : available.center());
    // Kept on the screen when the owner sits near its edge.
    frame.moveRight(std::min(frame.right(), available.right()));
    frame.moveBottom(std::min(frame.bottom(), available.bottom()));
    // Clamped after right and bottom, so a frame larger than the usable area keeps its top-left on
    // screen.
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    move(frame.topLeft());
}

RoundViewer::~RoundViewer() = default;

QWidget* RoundViewer::pictureView() const { return m_picture; }

const teedesk::RoundPicture& RoundViewer::picture() const { return m_picture->picture(); }

int RoundViewer::currentRow() const { return m_sessionList->currentRow(); }

// Changing the current cell fires currentCellChanged, which runs ShowSession.
void RoundViewer::SelectRow(int row) { m_sessionList->setCurrentCell(row, 0); }

// Everything is cleared before the lookup, so a row the model gives no session for leaves the
// picture and tables empty.
void RoundViewer::ShowSession(int row)
{
    const teedesk::RoundSession* session = m_model.Session(row);
    m_picture->SetSession(session);
    m_distanceTable->setRowCount(0);
    m_clubTable->setRowCount(0);
    if (!session)
        return;

    // Appended in the model's order; only the metres column, index 4, is right aligned.
    for (const teedesk::DistanceRow& distance : m_model.Distances(*session)) {
        const int at = m_distanceTable->rowCount();
        m_distanceTable->insertRow(at);
        SetRow(m_distanceTable, at,
               {Utf8(distance.hole), Utf8(distance.stroke), Utf8(distance.club), Utf8(distance.lie), Utf8(distance.metres)}, 4);
    }
    for (const teedesk::ClubRow& club : m_model.Clubs(*session)) {
        const int at = m_clubTable->rowCount();
        m_clubTable->insertRow(at);
        SetRow(m_clubTable, at,
               {Utf8(club.club), QString::number(club.count), Utf8(club.averageMetres), Utf8(club.longestMetres)}, 1);
    }
    m_distanceTable->resizeColumnsToContents();
    m_clubTable->resizeColumnsToContents();
}

// No question is asked when Load gives no model. The viewer is parented to the page's window,
// which keeps it and over which it is centred; WA_DeleteOnClose frees it on close.
RoundViewer* OfferRoundViewer(QWidget* page, const QString& csvPath, const RoundViewerQuestion& ask)
{
    // A file that reads back to nothing has nothing to show; the import said what there was to say.
    std::optional<teedesk::RoundViewerModel> model = teedesk::RoundViewerModel::Load(csvPath.toStdString());
    if (!model)
        return nullptr;
    if (!ask(page, QString::fromUtf8(RoundViewer::kTextOfferViewer)))
        return nullptr;
    auto* viewer = new RoundViewer(std::move(*model), csvPath, page ? page->window() : nullptr);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    return viewer;
}

