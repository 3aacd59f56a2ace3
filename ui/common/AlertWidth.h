// A message box lays its texts out in a narrow column of its own choosing, which breaks a
// key's name over two lines and runs it into the request below. This widens its texts so
// that each line of them fits whole, up to a share of the screen.
#pragma once

class QMessageBox;

namespace AlertWidth {

// Call once the texts are set and before the box is shown.
void fitLines(QMessageBox& box);

}  // namespace AlertWidth
