#include "screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace vorbel {

void GrabWhenAsked(QWidget& window) {
  const QString file = qEnvironmentVariable("VORBEL_SCREENSHOT");
  if (file.isEmpty()) return;
  // Give the window system time to map and paint the window first.
  QTimer::singleShot(500, &window, [&window, file] {
    // The preview's grid from a line further down, where the picture
    // shows more than a file's opening comments.
    const int line = qEnvironmentVariableIntValue("VORBEL_SCREENSHOT_GRID_LINE");
    auto* grid = window.findChild<QTableWidget*>("GridPreview");
    if (line > 0 && grid != nullptr && line <= grid->rowCount()) {
      grid->scrollToItem(grid->item(line - 1, 0), QAbstractItemView::PositionAtTop);
    }
    const bool saved = window.grab().save(file, "PNG");
    if (!saved) std::fprintf(stderr, "vorbel: cannot write %s\n", qPrintable(file));
    QApplication::exit(saved ? 0 : 1);
  });
}

}  // namespace vorbel
