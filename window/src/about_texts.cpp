/*
 * Builds the texts of the About window in one call, joining the build constants and the
 * application title into a plain AboutTexts value.
 */
#include "vorbel/window/about_texts.h"

#include "vorbel/engine/version.h"
#include "vorbel/window/settings_store.h"

namespace vorbel {

AboutTexts MakeAboutTexts() {
  AboutTexts texts;
  texts.caption = std::string("About ") + kApplicationTitle;
  texts.productName = build::kProductName;
  // The three numbers are joined by dots, so 1, 2 and 3 give "Version: 1.2.3".
  texts.version = "Version: " + std::to_string(build::kVersionMajor) + "." +
                  std::to_string(build::kVersionMinor) + "." +
                  std::to_string(build::kVersionRevision);
  texts.authorName = std::string("by ") + build::kCompanyName;
  texts.link = std::string(build::kCompanyName) + " Home";
  texts.comment = build::kComments;
  texts.legal = build::kLegalNotice;
  texts.homePage = build::kHomePageAddress;
  return texts;
}

}  // namespace vorbel
