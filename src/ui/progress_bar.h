#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

namespace quarnel {

// A progress bar of range 0 to 100 that draws its text across the bar: over the filled part
// in the colour of the rest, over the rest in the colour of the filled part. Qt's styles draw
// no text on vertical bars and pick their own colours, so it paints itself.
//
// The text is either the position followed by " %" or a caption of its own. Positions outside
// 0..100 are kept as given and shown as 0 % or 100 % (bar and text). A caption too long for
// the bar loses its middle to an ellipsis (a path keeps its first folders and its file name);
// a percentage is never cut: in a bar too narrow for it, it is drawn in a smaller font.
// Window thread only.
class ProgressBar : public QWidget {
    Q_OBJECT

public:
    enum class Text { kPercent, kCaption };
    static constexpr int kFrame = 1;  // width of the sunken frame around the bar

    ProgressBar(Qt::Orientation orientation, Text text, QColor filled, QColor rest,
                QWidget* parent = nullptr);

    // Repaints only when the position changes.
    void SetPosition(int position);
    int Position() const { return position_; }
    // Shown in place of the percentage when the bar was made with Text::kCaption.
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }

    // What the bar shows as text right now.
    QString DisplayText() const;
    // The text and font it is drawn with, as the bar's width allows.
    QString ShownText() const;
    QFont TextFont() const;
    // The filled part, in widget coordinates: from the left edge (horizontal) or from the
    // bottom edge (vertical).
    QRect FilledRect() const;
    QColor FilledColour() const { return halted_ ? kHaltedFilled : filled_; }
    QColor RestColour() const { return halted_ ? kHaltedRest : rest_; }
    // A halted bar (its run was stopped) keeps its position and text, drawn in greys.
    void SetHalted(bool halted);
    bool Halted() const { return halted_; }
    static constexpr QColor kHaltedFilled{96, 96, 96};
    static constexpr QColor kHaltedRest{208, 208, 208};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect Inner() const;

    Qt::Orientation orientation_;
    Text text_;
    QColor filled_;
    QColor rest_;
    int position_ = 0;
    QString caption_;
    bool halted_ = false;
};

}  // namespace quarnel
