#include "vorbel/line_count.h"

#include "block_reader.h"

namespace vorbel {
namespace {

// The main pass's transitions, keeping only what decides line ends and
// whether a line pending at the end would produce CSV text.
class LineCounter {
 public:
  LineCounter(const ConversionOptions& options, const RemovalRules& rules)
      : f1_(options.inFieldDelimiter.firstCode > 0 ? options.inFieldDelimiter.firstCode : -1),
        f2_(f1_ > 0 && options.inFieldDelimiter.secondCode > 0 ? options.inFieldDelimiter.secondCode
                                                               : 0),
        l1_(options.inLineDelimiter.firstCode > 0 ? options.inLineDelimiter.firstCode : 0),
        l2_(l1_ > 0 && options.inLineDelimiter.secondCode > 0 ? options.inLineDelimiter.secondCode
                                                              : 0),
        fieldsPerLine_(options.fieldPerLine),
        forceQuotes_(options.forceDQ),
        rules_(rules) {}

  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      bool fieldComplete = false;
      bool lineComplete = false;
      switch (mode_) {
        case ScanMode::InText:
          if (b == f1_) {
            if (f2_ > 0) {
              mode_ = ScanMode::FieldDelimiterPending;
            } else {
              fieldComplete = true;
            }
          } else {
            fieldHasText_ = true;
          }
          break;
        case ScanMode::FieldDelimiterPending:
          if (b == f2_) {
            fieldComplete = true;
          } else {
            fieldHasText_ = true;
          }
          mode_ = ScanMode::InText;
          break;
        case ScanMode::AfterField:
          if (b == l1_ && l2_ > 0) {
            mode_ = ScanMode::LineDelimiterPending;
            break;
          }
          if (b == l1_) {
            lineComplete = true;
          } else {
            fieldHasText_ = true;
          }
          mode_ = ScanMode::InText;
          break;
        case ScanMode::LineDelimiterPending:
          if (b == l2_) {
            lineComplete = true;
          } else {
            fieldHasText_ = true;
          }
          mode_ = ScanMode::InText;
          break;
      }
      if (fieldComplete) {
        fieldsInLine_ += 1;
        if (rules_.columns.empty() || !ColumnIsRemoved(rules_, fieldsInLine_)) {
          retainedFields_ += 1;
          if (fieldHasText_ || forceQuotes_) retainedText_ = true;
        }
        fieldHasText_ = false;
        if (l1_ > 0) {
          mode_ = ScanMode::AfterField;
        } else if (fieldsInLine_ >= fieldsPerLine_) {
          lineComplete = true;
        }
      }
      if (lineComplete) {
        lineNumber_ += 1;
        fieldsInLine_ = 0;
        retainedFields_ = 0;
        retainedText_ = false;
      }
    }
  }

  std::int64_t Total() const {
    const bool pendingHasText = retainedFields_ >= 2 || retainedText_;
    return lineNumber_ + (pendingHasText ? 1 : 0);
  }

 private:
  int f1_, f2_, l1_, l2_;
  std::int64_t fieldsPerLine_;
  bool forceQuotes_;
  const RemovalRules& rules_;
  ScanMode mode_ = ScanMode::InText;
  bool fieldHasText_ = false;
  std::int64_t fieldsInLine_ = 0;
  std::int64_t retainedFields_ = 0;
  bool retainedText_ = false;
  std::int64_t lineNumber_ = 0;
};

}  // namespace

CountResult CountLines(InputFile& source, const ConversionOptions& options,
                       const RemovalRules& rules) {
  LineCounter counter(options, rules);
  const detail::WalkResult walk = detail::WalkBlocks(
      source, detail::kDefaultReadSize, [](std::uint64_t) {},
      [&](std::string_view block) {
        counter.Feed(block);
        return true;
      });
  if (walk.end == detail::WalkEnd::ReadFailed) return {0, walk.error};
  return {counter.Total(), {}};
}

}  // namespace vorbel
