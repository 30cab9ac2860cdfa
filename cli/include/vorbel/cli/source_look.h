// What vorbel-cli shows of a source without converting it: its first lines
// as a table (--preview), the options that read it best (--detect), and
// those options put into a run (-f auto, -l auto).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "vorbel/cli/command_line.h"
#include "vorbel/cli/standard_streams.h"
#include "vorbel/engine/file_system.h"
#include "vorbel/engine/preview.h"

namespace vorbel::cli {

// The reading choices as options to paste: "-f tab -l lf -s --quoted".
std::string ProposalOptions(const ConversionOptions& choices);

// The first lines of the request's source as an aligned table to `out`,
// what a run would say about them to `err`; the exit status.
int PrintPreview(const CliRequest& request, std::ostream& out, std::ostream& err,
                 FileSystem& files = RealFileSystem());

// What detection is told: the delimiters the user chose, which it keeps.
DetectionGiven GivenChoices(const CliRequest& request);

// Detection for the request's source under the choices given. A stream
// source (standard input, a pipe) is sampled through `files`, which keeps
// the sample for the run: the input is read once; `emptyStream`, when
// given, tells whether that stream held nothing.
Detection DetectSource(const CliRequest& request, StreamsFileSystem& files,
                       bool* emptyStream = nullptr);

// The proposal and its confidence to `out`, one line to `err` when it is
// unsure; or why there is none, and the readings weighed, to `err`. The
// exit status.
int PrintDetection(const CliRequest& request, std::ostream& out, std::ostream& err,
                   StreamsFileSystem& files);

// For detection in a run (no -f or -l, -f auto, -l auto): puts the detected
// choices into the request around those given and says on `err` what is
// used. A conversion refuses an unsure proposal, a preview goes on with it.
// The exit status when nothing is used, with the readings weighed on `err`.
std::optional<int> ApplyDetection(CliRequest& request, std::ostream& err, StreamsFileSystem& files);

}  // namespace vorbel::cli
