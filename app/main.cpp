#include <QApplication>
#include <QIcon>
#include <memory>

#include "screenshot.h"
#include "vorbel/main_window.h"
#include "vorbel/settings_store.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setWindowIcon(QIcon(":/vorbel/vorbel.svg"));
  vorbel::frmVorbel window(std::make_unique<vorbel::SettingsStore>());
  window.show();
  vorbel::GrabWhenAsked(window);
  return app.exec();
}
