/*
 * Paints a progress bar entirely by hand: a sunken one-pixel frame, the filled part and the rest
 * in two colours, and the text drawn twice under clips, so each part shows it in the other part's
 * colour. The setters store a value and call update only when it changes. paintEvent then asks
 * FilledRect, TextFont and ShownText, which all measure from Inner, so changing kFrame moves the
 * frame, the fill and the text together. SetHalted swaps both colours through FilledColour and
 * RestColour; position and text stay as they are.
 */
#include "ui/progress_bar.h"

#include <QFontInfo>
#include <QPainter>
#include <QRegion>
#include <algorithm>

#include "ui/main_window_texts.h"

namespace quarnel {

namespace {

// Clamps only for drawing: position_ keeps the raw value, so 130 is drawn as 100 and -5 as 0 %
// while Position() still returns 130 or -5.
int Shown(int position) { return std::clamp(position, 0, 100); }

}  // namespace

ProgressBar::ProgressBar(Qt::Orientation orientation, Text text, QColor filled, QColor rest,
                         QWidget* parent)
    : QWidget(parent), orientation_(orientation), text_(text), filled_(filled), rest_(rest) {
    // paintEvent covers every pixel: the frame lines cover the outer ring, and the filled rect
    // plus the rest region cover Inner. Qt therefore skips erasing first, and any pixel left
    // unpainted would show stale content.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressBar::SetPosition(int position) {
    if (position == position_) return;
    position_ = position;
    update();
}

void ProgressBar::SetCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    // A percentage bar never shows the caption, so storing it needs no repaint.
    if (text_ == Text::kCaption) update();
}

void ProgressBar::SetHalted(bool halted) {
    if (halted == halted_) return;
    halted_ = halted;
    update();
}

QString ProgressBar::DisplayText() const {
    if (text_ == Text::kCaption) return caption_;
    return QString::number(Shown(position_)) + QString::fromUtf8(main_window_text::kPercentSuffix);
}

QFont ProgressBar::TextFont() const {
    QFont shown = font();
    if (text_ == Text::kCaption) return shown;
    const QString text = DisplayText();
    const int room = Inner().width();
    // QFontInfo gives the real pixel size even for a point-sized font. Each pass shrinks it by one
    // pixel until the percentage fits the inner width or the size reaches 1, which is why a
    // percentage is never elided.
    for (int pixels = QFontInfo(shown).pixelSize();
         pixels > 1 && QFontMetrics(shown).horizontalAdvance(text) > room; --pixels)
        shown.setPixelSize(pixels - 1);
    return shown;
}

QString ProgressBar::ShownText() const {
    if (text_ == Text::kPercent) return DisplayText();
    // A path too long for the bar loses its middle: the start tells where, the end which file.
    return QFontMetrics(font()).elidedText(DisplayText(), Qt::ElideMiddle, Inner().width());
}

QRect ProgressBar::Inner() const { return rect().adjusted(kFrame, kFrame, -kFrame, -kFrame); }

QRect ProgressBar::FilledRect() const {
    const QRect inner = Inner();
    const int shown = Shown(position_);
    if (orientation_ == Qt::Horizontal) {
        // Rounds to the nearest pixel: with an inner width of 198 at 33 %, (6534 + 50) / 100 = 65.
        const int width = (inner.width() * shown + 50) / 100;
        return QRect(inner.left(), inner.top(), width, inner.height());
    }
    const int height = (inner.height() * shown + 50) / 100;
    // Grows upward from the bottom row: with inner rows 1..98 at 50 %, the height is 49 and the
    // top is 98 + 1 - 49 = 50, so the fill spans rows 50..98.
    return QRect(inner.left(), inner.bottom() + 1 - height, inner.width(), height);
}

void ProgressBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect inner = Inner();
    const QRect filled = FilledRect();
    // At 0 % the filled rect is empty and the rest is all of Inner; at 100 % the rest region is
    // empty and the loop below fills nothing.
    const QRegion rest = QRegion(inner).subtracted(QRegion(filled));

    // Sunken frame, light from the top left.
    painter.setPen(palette().color(QPalette::Dark));
    // Dark on the top and left edges, light on the bottom and right, gives the sunken look.
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(1, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 1, width() - 1, height() - 1);

    const QColor filled_colour = FilledColour();
    const QColor rest_colour = RestColour();
    painter.fillRect(filled, filled_colour);
    for (const QRect& part : rest) painter.fillRect(part, rest_colour);

    // The text in the inverse colours: clipped to each part in turn.
    painter.setFont(TextFont());
    const QString text = ShownText();
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // Both passes draw the same text centred in the same rect, so the glyphs land on the same
    // pixels and a glyph cut by the fill edge changes colour exactly there.
    painter.setClipRect(filled);
    painter.setPen(rest_colour);
    painter.drawText(inner, flags, text);
    painter.setClipRegion(rest);
    painter.setPen(filled_colour);
    painter.drawText(inner, flags, text);
}

}  // namespace quarnel
