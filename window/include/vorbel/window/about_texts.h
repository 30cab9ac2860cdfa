// The texts frmAbout shows, from the build's version record.
#pragma once

#include <string>

namespace vorbel {

struct AboutTexts {
  std::string caption;      // About VORBEL
  std::string productName;  // VORBEL
  std::string version;      // Version: 1.0.4
  std::string authorName;   // by Halvane
  std::string link;         // Halvane Home, underlined and pure blue
  std::string comment;
  std::string legal;     // pure blue
  std::string homePage;  // what the link opens, in a new browser window
};

AboutTexts MakeAboutTexts();

}  // namespace vorbel
