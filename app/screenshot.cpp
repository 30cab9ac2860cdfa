#include "screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace vorbel {

void GrabWhenAsked(QWidget& window) {
  const QString file = qEnvironmentVariable("VORBEL_SCREENSHOT");
  if (file.isEmpty()) return;
  // Give the window system time to map and paint the window first.
  QTimer::singleShot(500, &window, [&window, file] {
    const bool saved = window.grab().save(file, "PNG");
    if (!saved) std::fprintf(stderr, "vorbel: cannot write %s\n", qPrintable(file));
    QApplication::exit(saved ? 0 : 1);
  });
}

}  // namespace vorbel
