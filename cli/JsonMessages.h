#pragma once
// The lines of --messages json: one JSON object a line, for a program that runs vantris-cli (the
// Blender add-on) rather than a person. Each is made here and nowhere else.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "Console.h"
#include "ConversionOptions.h"

namespace vantris::cli {

// `text` as a JSON string: quotes, backslashes and control characters escaped, and each byte that
// is not part of UTF-8 replaced by U+FFFD, so that any file name gives a valid document.
std::string JsonString(std::string_view text);

enum class TMessageKind { Warning, Error };

// {"type":"warning","source":...,"message":...}; no "source" when `source` is empty.
std::string JsonMessage(TMessageKind kind, std::string_view source, std::string_view message);

// A warning or an error of the run: "vantris-cli: [warning: ]TEXT" on standard error, or with
// --messages json its JSON line on standard output. `source` is the file it is about, if any.
void Tell(TConsole& console, TMessageForm form, TMessageKind kind, std::string_view source,
          std::string_view text);

// {"type":"progress","bytes_done":...,"bytes_total":...,"files_done":...,"files":...,"seconds":...}
std::string JsonProgress(const TProgressFrame& frame);

// {"type":"converted","source":...,"outputs":[...],"sectors":...,"vertices":...,"faces":...,
// "materials":...,"images":...,"seconds":...}; the outputs that are not empty.
std::string JsonConverted(std::string_view source, const std::vector<std::string>& outputs,
                          const TRunSummary& summary, std::size_t images, double seconds);

// {"type":"finished","files":...,"converted":...,"failed":...,"not_converted":...,"seconds":...}
std::string JsonFinished(std::size_t files, std::size_t converted, std::size_t failed,
                         std::size_t notConverted, double seconds);

}  // namespace vantris::cli
