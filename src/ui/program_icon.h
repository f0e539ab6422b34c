#pragma once

#include <QIcon>

namespace quarnel {

// The program's icon: "quarnel" from the desktop's icon theme once installed, else the
// picture built into the program (data/quarnel.svg), so a program run from its build tree
// shows it too.
QIcon ProgramIcon();

}  // namespace quarnel
