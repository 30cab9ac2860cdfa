/*
 * Spells a delimiter pair as the first listed word for it, else as codes.
 */
#include "vorbel/present/choice_spelling.h"

namespace vorbel::present {

std::string DelimiterSpelling(DelimiterPair pair) {
  for (const DelimiterWord& entry : DelimiterWords()) {
    if (entry.pair == pair) return std::string(entry.word);
  }
  return DelimiterCodesText(pair);
}

}  // namespace vorbel::present
