// What vorbel-cli shows of a source without converting it: its first lines
// as a table (--preview), the options that read it best (--detect), and
// those options put into a run (-f auto, -l auto).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "vorbel/cli/command_line.h"
#include "vorbel/engine/file_system.h"
#include "vorbel/engine/preview.h"

namespace vorbel::cli {

// The reading choices as options to paste: "-f tab -l lf -s --quoted".
std::string ProposalOptions(const ConversionOptions& choices);

// The first lines of the request's source as an aligned table to `out`,
// what a run would say about them to `err`; the exit status.
int PrintPreview(const CliRequest& request, std::ostream& out, std::ostream& err,
                 FileSystem& files = RealFileSystem());

// The proposal and its confidence to `out`, or why there is none to `err`;
// the exit status.
int PrintDetection(const CliRequest& request, std::ostream& out, std::ostream& err,
                   FileSystem& files = RealFileSystem());

// For -f auto and -l auto: puts the detected choices into the request and
// says on `err` what is used. The exit status when nothing was found.
std::optional<int> ApplyDetection(CliRequest& request, std::ostream& err,
                                  FileSystem& files = RealFileSystem());

}  // namespace vorbel::cli
