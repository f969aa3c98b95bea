#pragma once
// What one kind of output does in a run: names its files, opens them, writes what comes before the
// first sector and ends them. The run around it (ConvertFile) is the same for every kind: it opens
// the source, refuses a file that is the source, makes the files, walks and closes.
#include <string>
#include <utility>

#include "ConversionOptions.h"
#include "platform/FileIdentity.h"

namespace vantris {

class TSectorOutput;
class TSourceReader;

// The files of one run: the model, and the file beside it (the MTL library, the .bin buffer of a
// .gltf), empty when the model is a file alone (.glb).
struct TRunFiles {
    std::string Model;
    std::string Companion;
};

class TRunOutput {
public:
    explicit TRunOutput(TRunFiles files) : Files(std::move(files)) {}
    virtual ~TRunOutput() = default;

    // The final names, which the run refuses when one is the source.
    const TRunFiles Files;

    // The source is open, no file is made yet.
    virtual void Prepare(const TSourceReader& /*source*/) {}
    // Opens the files under the names they are made under (Files, or the caller's); existingOnly:
    // the caller made them already, and they are never made again.
    virtual void Open(const TRunFiles& created, bool existingOnly, const TFileIdentity& source) = 0;
    // After RunStarted, before the first sector.
    virtual void Begin() {}
    // Where the walk hands its sectors.
    virtual TSectorOutput& Sectors() = 0;
    // The walk ended, completed or stopped, and the source is closed: closes the files and
    // completes the totals.
    virtual void Finish(bool completed, TRunSummary& totals) = 0;
    // Damage in the source ended the walk (an error that names no file): true when the files
    // still end whole, by FinishAfterDamage, once the source is closed.
    virtual bool EndsWholeAfterDamage() const { return false; }
    virtual void FinishAfterDamage() {}
};

}  // namespace vantris
