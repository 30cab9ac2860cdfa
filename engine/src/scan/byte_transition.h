// The scanner's transition for one byte: the one definition that the
// reference scanner and the fast scanners' steps of a byte at a time
// share. The fast scanners' windows take InText many bytes at a time and
// must end up where these transitions would. docs/architecture.md ("The
// scanner") tells the rules in words; the modes and their moves:
//
//                  (1)                             (4)
//     +--------+ --------> +-----+     +------------+ -----> +-----+
//     |        | <-------- | FDP |     | AfterField |        | LDP |
//     |        |   (2)     +-----+     +------------+        +-----+
//     |        |                          ^      |              |
//     | InText | ---------- (3) ----------+      |              |
//     |        | <--------- (5) -----------------+              |
//     |        | <--------- (6) --------------------------------+
//     +--------+
//       |    ^
//   (7) |    | (10)
//       v    |
//   +----------+   (8)    +--------------+
//   | InQuotes | -------> | QuotePending |
//   +----------+ <------- +--------------+
//                  (9)
//
//   (1)  F1 with F2 to come
//   (2)  F2: a field end; else F1 is text and b afresh
//   (3)  a field end, with a line delimiter and fields not separated
//   (4)  L1 with L2 to come
//   (5)  L1 alone: a line end; else b afresh (F1: an empty field)
//   (6)  L2: a line end (with separated fields the field's end too); else,
//        when L1 is F1, a field end (or FDP with a two-code F1) and b
//        afresh; else L1 is text and b afresh
//   (7)  a quote as the first byte of a field, with quoted fields
//   (8)  a quote; any other byte is text, delimiter codes too
//   (9)  a quote: one quote of text
//   (10) anything else: the field is closed, b afresh
//
// FDP and LDP are FieldDelimiterPending and LineDelimiterPending; b is the
// byte taken, and "afresh" means it goes round again in the mode the move
// reached, so a byte that breaks a held-back code is never simply text.
// With separated fields InText tests L1 before F1: L1 with L2 to come goes
// to LDP, L1 alone ends the field and the line, and AfterField is never
// entered. Without a line delimiter a line ends with its fieldsPerLine-th
// field.
//
// Included inside a namespace: vorbel::detail for the reference scanner,
// and the namespace of each instruction set, so that the scanners there
// build it for their own and inline their actions into it (see
// kernel_unit.h). The includer brings in vorbel/engine/record_scanner.h
// first.
#pragma once

// What the transitions do is the caller's, through `actions`:
//   Text(b)     b is field text
//   Held(code)  a held-back delimiter code turned out to be field text
//   Field()     the field is complete; sets the mode that follows a field
//   Line()      the line is complete
//   Fresh()     true while the field has neither text nor an opening quote
//   Open()      the field began with a double quote
//   Close()     its closing quote is behind; any text from here on follows it
// Field and Line return Continue or why the scan stops. A byte that breaks
// a held-back code goes round again in the state that follows.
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
