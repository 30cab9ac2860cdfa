/*
 * Creates the application object before any widget, gives the window its settings store and an
 * optional file, shows it, arms the optional screenshot timer, and lets the event loop supply the
 * exit code.
 */
#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <memory>

#include "screenshot.h"
#include "vorbel/qt/main_window.h"
#include "vorbel/qt/qt_settings_store.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setWindowIcon(QIcon(":/vorbel/vorbel.svg"));
  vorbel::frmVorbel window(std::make_unique<vorbel::QtSettingsStore>());
  // "vorbel FILE", as the desktop's "Open with" starts it.
  if (const QStringList arguments = QApplication::arguments(); arguments.size() > 1) {
    window.StartWith(arguments.at(1));
  }
  window.show();
  vorbel::GrabWhenAsked(window);
  return app.exec();
}
