/*
 * Builds one sentence from the operation's opening words, the file's name and the system's text.
 * Each opening ends in a blank because the name is appended straight behind it.
 */
#include "vorbel/present/failure_text.h"

namespace vorbel::present {
namespace {

std::string_view Doing(FileOperation operation) {
  switch (operation) {
    case FileOperation::Search:
      return "Cannot look for ";
    case FileOperation::Open:
      return "Cannot open ";
    case FileOperation::Read:
      return "Cannot read ";
    case FileOperation::CheckWrite:
      return "Cannot check whether you may replace ";
    case FileOperation::Delete:
      return "Cannot delete ";
    case FileOperation::Create:
      return "Cannot create ";
    case FileOperation::CreateInFolder:
      // The file itself was never reached: its folder is at fault.
      return "Cannot create a new file in ";
    case FileOperation::Write:
      return "Cannot write ";
    case FileOperation::Close:
      return "Cannot finish writing ";
    case FileOperation::Replace:
      return "Cannot replace ";
    // None leaves the switch and gets the general wording below it.
    case FileOperation::None:
      break;
  }
  return "Cannot use ";
}

}  // namespace

std::string FailureText(FileOperation operation, std::string_view name,
                        std::string_view systemText) {
  std::string text(Doing(operation));
  text.append(name).append(": ").append(systemText);
  // The test for an empty text comes first, as back() on an empty view is undefined; "Access
  // denied." keeps its one full stop.
  if (systemText.empty() || systemText.back() != '.') text += '.';
  return text;
}

}  // namespace vorbel::present
