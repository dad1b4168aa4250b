/*
 * Makes a QLabel behave as a link. The URL is kept and shown as text and tooltip, in an underlined
 * font whose colour follows hover and visited state. A left click released inside the label opens
 * it, and so does Space or Enter. Colour changes go through UpdateColour, which writes one colour
 * into every palette group. Size changes go through PositionWindow, which resizes only while
 * auto-size is on. GotoURL gets a code from OpenAddress, then marks the link visited or hands the
 * code to ReportError.
 */
#include "CHyperLink.h"

#include "HyperLinkFallback.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QUrl>

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent)
{
    // Plain text, so a URL with markup characters is shown as written.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus); // reachable with Tab like any other control
    setAutoFillBackground(false); // the page shows through
    // Underlines the inherited font and sets the first link colour.
    SetLinkFont(font());
    UpdateColour();
}

void CHyperLink::SetURL(const QString& url)
{
    m_strURL = url;
    setToolTip(url);
    // Any text that differs from the URL is replaced, so other wording must be set after SetURL.
    if (text().isEmpty() || text() != url)
        setText(url);
    PositionWindow();
}

void CHyperLink::SetVisited(bool visited)
{
    m_bVisited = visited;
    UpdateColour();
}

void CHyperLink::SetLinkFont(const QFont& font)
{
    QFont underlined = font;
    underlined.setUnderline(true);
    setFont(underlined);
    PositionWindow();
}

void CHyperLink::SetAutoSize(bool autoSize)
{
    m_bAutoSize = autoSize;
    PositionWindow();
}

void CHyperLink::PositionWindow()
{
    // sizeHint follows the current text and font.
    if (m_bAutoSize)
        resize(sizeHint());
}

QColor CHyperLink::currentColour() const
{
    // Hover takes precedence over the visited colour.
    if (m_bOverControl)
        return palette().color(QPalette::Active, QPalette::Highlight);
    return m_bVisited ? VisitedColour() : LinkColour();
}

void CHyperLink::UpdateColour()
{
    QPalette colours = palette();
    const QColor colour = currentColour();
    // All three groups, so the link keeps its colour in an inactive window or when disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::WindowText, colour);
    setPalette(colours);
    // Paints at once rather than on the next event loop pass.
    repaint();
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    // Only a real change of hover state repaints.
    if (!m_bOverControl) {
        m_bOverControl = true;
        UpdateColour();
    }
}

void CHyperLink::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (m_bOverControl) {
        m_bOverControl = false;
        UpdateColour();
    }
}

void CHyperLink::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Refits after a font change from any source, not only SetLinkFont.
    if (event->type() == QEvent::FontChange)
        PositionWindow();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A release outside the label cancels the click, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        GotoURL();
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
        QLabel::keyPressEvent(event);
        return;
    }
    // Taken here, so it never travels on to the page or the window; a held key opens once.
    event->accept();
    // The keypad flag is masked out so keypad Enter opens; Shift+Space and similar are taken but
    // do nothing.
    if (!event->isAutoRepeat() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
        GotoURL();
}

void CHyperLink::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // Drawn here rather than by the style, which may draw none for a label or until a key is used.
    QPainter painter(this);
    QPen dotted(palette().color(QPalette::WindowText), 1, Qt::DotLine);
    painter.setPen(dotted);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QString CHyperLink::errorCaption() const
{
    return m_strErrorCaption.isEmpty() ? QGuiApplication::applicationDisplayName() : m_strErrorCaption;
}

int CHyperLink::GotoURL()
{
    const int result = OpenAddress(m_strURL);
    // OpenAddress reports success as kOpenSucceededAbove + 1; every lower code is a failure to
    // report.
    if (result > kOpenSucceededAbove)
        SetVisited(true);
    else
        ReportError(result);
    return result;
}

int CHyperLink::OpenAddress(const QString& url)
{
    // The desktop's opener comes first; a registered browser command is tried only if that fails.
    int result = QDesktopServices::openUrl(QUrl(url)) ? kOpenSucceededAbove + 1 : kOpenNoAssociation;
    if (result > kOpenSucceededAbove)
        return result;
    const QString registered = RegisteredBrowserCommand();
    // With no registered browser, or a command that splits into nothing, the result stays
    // kOpenNoAssociation.
    if (registered.isEmpty())
        return result;
    // The first word of the split command line is the program and the rest are its arguments.
    QStringList words = QProcess::splitCommand(BrowserCommandLine(registered, url));
    if (words.isEmpty())
        return result;
    const QString program = words.takeFirst();
    // A browser that cannot be started reports kOpenFileNotFound.
    return QProcess::startDetached(program, words) ? kOpenSucceededAbove + 1 : kOpenFileNotFound;
}

void CHyperLink::ReportError(int result)
{
    QApplication::beep();
    // Modal and parented to the link, so it appears over its window.
    QMessageBox box(QMessageBox::Warning, errorCaption(), HyperlinkErrorText(result), QMessageBox::Ok, this);
    box.exec();
}
