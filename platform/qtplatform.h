// The Qt platform plugin the tool runs on, chosen before the QApplication
// exists.
#pragma once

namespace qtplatform {

// Call first thing in main, before the QApplication is made. A platform the
// user named in QT_QPA_PLATFORM is left as it is.
void choose();

} // namespace qtplatform
