/*
 * A read-only line edit that shows a too-wide text cut after its last whole word that fits,
 * followed by an ellipsis. ShownText measures against TextRect, the same rectangle paintEvent
 * draws into, so the measured width matches the painted width.
 */
#include "ui/status_field.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace quarnel {

namespace {

// QLineEdit keeps this many pixels between its contents' edges and its text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

const QChar kEllipsis(0x2026);

bool EndsPhrase(QChar c) { return c.isSpace() || c == u',' || c == u';' || c == u':'; }

}  // namespace

QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const int room = width - metrics.horizontalAdvance(kEllipsis);
    // Tries spaces from the last one backwards, so the longest start that fits wins. For "Reading
    // base, file", "base, " is trimmed to "Reading base…".
    for (qsizetype end = text.lastIndexOf(u' '); end > 0; end = text.lastIndexOf(u' ', end - 1)) {
        qsizetype cut = end;
        while (cut > 0 && EndsPhrase(text[cut - 1])) --cut;
        // Only separators stand before this space, so no word is left to keep.
        if (cut == 0) break;
        const QString start = text.left(cut);
        if (metrics.horizontalAdvance(start) <= room) return start + kEllipsis;
    }
    // Not even the first word fits, so Qt cuts the text between characters instead.
    return metrics.elidedText(text, Qt::ElideRight, width);
}

StatusField::StatusField(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

QRect StatusField::TextRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin,
                             -kVerticalMargin);
}

QString StatusField::ShownText() const {
    return ElideAtWord(text(), fontMetrics(), TextRect().width());
}

void StatusField::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    // Text that fits keeps QLineEdit's own painting.
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace quarnel
