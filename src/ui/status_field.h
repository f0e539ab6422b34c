#pragma once

#include <QLineEdit>
#include <QString>

class QFontMetrics;

namespace quarnel {

// A status line's field: read-only, holding its whole text (text(), what a screen reader
// reads), and drawing a text too long for it shortened at a word's end with an ellipsis,
// never cut in the middle of a word. A single word too long for the field (a path) loses its
// end to the ellipsis. Window thread only.
class StatusField : public QLineEdit {
    Q_OBJECT

public:
    explicit StatusField(QWidget* parent = nullptr);

    // What the field draws right now: the text, or its shortened form.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The pixels the field has for its text.
    QRect TextRect() const;
};

// The longest start of text that ends at a word's end and fits into width together with an
// ellipsis, followed by the ellipsis; a text that fits stays whole. Without a word that fits,
// the characters that fit, then the ellipsis.
QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace quarnel
