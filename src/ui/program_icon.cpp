#include "ui/program_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The resources live in a static library: nothing would pull them into the program unless
// they are registered by name (outside any namespace, as Qt asks).
static void InitProgramIconResource() { Q_INIT_RESOURCE(program_icon); }

namespace quarnel {

QIcon ProgramIcon() {
    InitProgramIconResource();
    if (QIcon::hasThemeIcon(QStringLiteral("quarnel"))) return QIcon::fromTheme("quarnel");
    // Drawn here rather than left to an icon-engine plugin, which a desktop may lack.
    QSvgRenderer renderer(QStringLiteral(":/quarnel/quarnel.svg"));
    QIcon icon;
    if (!renderer.isValid()) return icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace quarnel
