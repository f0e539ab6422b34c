#pragma once

#include <QtGlobal>

class QFont;

namespace quarnel {

// The windows' positions and sizes are given in design units: pixels at the small font the
// windows were drawn for. At a larger desktop font every position and size grows by one
// factor, so the layout keeps its shape and every text keeps the room it had. The factor is
// the smallest at which the window's texts fit, and never below 1.
class DesignUnits {
public:
    DesignUnits() = default;
    explicit DesignUnits(double scale) : scale_(scale < 1.0 ? 1.0 : scale) {}

    // Grows the factor so that need pixels fit into design units (need includes any frame
    // or margin the text needs besides its own width or height).
    void Fit(int need, int design) {
        if (design > 0 && need > design * scale_) scale_ = static_cast<double>(need) / design;
    }
    double Scale() const { return scale_; }
    // A position or size in pixels.
    int operator()(int design) const { return qRound(design * scale_); }

private:
    double scale_ = 1.0;
};

// The four priority presets side by side in the frame "Priorität", in the order high,
// normal, low, no pauses: left edge and width in design units.
struct RadioPlace {
    int left;
    int width;
};
inline constexpr RadioPlace kPresetPlaces[] = {{15, 62}, {81, 80}, {165, 80}, {249, 105}};

// The setup dialog's factor at a font: its labels, edits and radio buttons fit between the
// positions given for them.
DesignUnits DialogUnits(const QFont& font);
// How far below a frame's top edge its title ends, in pixels.
int FrameTitleHeight(const QFont& font);

}  // namespace quarnel
