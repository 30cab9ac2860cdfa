// The scanner's transition for one byte, as record_scanner.h draws it: the
// one definition that the reference scanner and the fast scanners' byte at a
// time steps share. The fast scanners' windows take InText many bytes at a
// time and must end up where these transitions would.
#pragma once

#include "vorbel/engine/record_scanner.h"

namespace vorbel::detail {

// What the transitions do is the caller's, through `actions`:
//   Text(b)     b is field text
//   Held(code)  a held-back delimiter code turned out to be field text
//   Field()     the field is complete; sets the mode that follows a field
//   Line()      the line is complete
//   Fresh()     true while the field has neither text nor an opening quote
//   Open()      the field began with a double quote
//   Close()     its closing quote is behind; any text from here on follows it
// Field and Line return Continue or why the scan stops. A byte that breaks
// a held-back code goes round again in the state that follows, so it is
// never simply taken as text.
//
// With quoted fields (codes.quoted) a quote as a field's first byte opens
// it: InQuotes takes every byte as text, the delimiters' codes too, up to
// the next quote, which QuotePending tells apart from a doubled one. The
// byte after the closing quote goes round again in InText, as the rest of
// the field, where a quote is text like any other.
// Inside a field's quotes: true when b is taken, false when it closed the
// field and is to be taken afresh in InText.
template <typename Actions>
bool TakeQuotedByte(ScanMode& mode, int b, Actions& actions) {
  if (mode == ScanMode::InQuotes) {
    if (b == '"') {
      mode = ScanMode::QuotePending;
    } else {
      actions.Text(b);
    }
    return true;
  }
  if (b == '"') {
    mode = ScanMode::InQuotes;
    actions.Text(b);
    return true;
  }
  mode = ScanMode::InText;
  actions.Close();
  return false;
}

template <typename Actions>
ScanStatus TakeByte(const DelimiterCodes& codes, ScanMode& mode, int b, Actions&& actions) {
  for (;;) {
    switch (mode) {
      case ScanMode::InText:
        if (codes.separated && b == codes.l1) {
          if (codes.l2 > 0) {
            mode = ScanMode::LineDelimiterPending;
            return ScanStatus::Continue;
          }
          if (const ScanStatus status = actions.Field(); status != ScanStatus::Continue) {
            return status;
          }
          return actions.Line();
        }
        if (b == codes.f1) {
          if (codes.f2 > 0) {
            mode = ScanMode::FieldDelimiterPending;
            return ScanStatus::Continue;
          }
          return actions.Field();
        }
        if (b == '"' && codes.quoted && actions.Fresh()) {
          actions.Open();
          mode = ScanMode::InQuotes;
          return ScanStatus::Continue;
        }
        actions.Text(b);
        return ScanStatus::Continue;
      case ScanMode::InQuotes:
      case ScanMode::QuotePending:
        if (TakeQuotedByte(mode, b, actions)) return ScanStatus::Continue;
        continue;
      case ScanMode::FieldDelimiterPending:
        mode = ScanMode::InText;
        if (b == codes.f2) return actions.Field();
        actions.Held(codes.f1);
        continue;
      case ScanMode::AfterField:
        if (b == codes.l1) {
          if (codes.l2 > 0) {
            mode = ScanMode::LineDelimiterPending;
            return ScanStatus::Continue;
          }
          mode = ScanMode::InText;
          return actions.Line();
        }
        // Anything else starts the next field, F1 an empty one.
        mode = ScanMode::InText;
        continue;
      case ScanMode::LineDelimiterPending:
        if (b == codes.l2) {
          mode = ScanMode::InText;
          if (codes.separated) {
            if (const ScanStatus status = actions.Field(); status != ScanStatus::Continue) {
              return status;
            }
          }
          return actions.Line();
        }
        if (codes.l1 == codes.f1) {
          // The held code was the field delimiter after all.
          if (codes.f2 > 0) {
            mode = ScanMode::FieldDelimiterPending;
            continue;
          }
          mode = ScanMode::InText;
          if (const ScanStatus status = actions.Field(); status != ScanStatus::Continue) {
            return status;
          }
          continue;
        }
        actions.Held(codes.l1);
        mode = ScanMode::InText;
        continue;
    }
  }
}

}  // namespace vorbel::detail
