// The seams' stand-ins the model's and the Win32 view's tests use too
// (seam_fakes.h), and a settings store over QSettings that records every
// call.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "seam_fakes.h"
#include "vorbel/qt/qt_seams.h"
#include "vorbel/qt/qt_settings_store.h"

// The seams' stand-ins, shared with the model's tests.
using namespace vorbel::testing;

// The fakes' UTF-8 texts, to compare with what the widgets show.
inline QStringList Texts(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) list << vorbel::FromUtf8(text);
  return list;
}

class RecordingStore final : public Recording<vorbel::QtSettingsStore> {
 public:
  using Recording::Recording;
};
