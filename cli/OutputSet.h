#pragma once
// What one run writes (its model, the model's MTL or .bin, its images) as one set: every member
// is made under a temporary name beside its target, and the set is renamed into place only once
// all of it exists and every target can take it. A failed or interrupted run leaves every earlier
// file as it was; no file the batch reads can be a member.
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "Interruption.h"
#include "platform/FileIdentity.h"

namespace vantris::cli {

// The files a batch reads (its sources, the --textures dictionaries): never replaced by a run.
class TBatchInputs {
public:
    // `description` names the file in a refusal: "the source a.bsp", "the dictionary t.txd".
    void Add(const std::string& path, std::string description);
    // The description of the input `identity` is, or null.
    const std::string* Find(const TFileIdentity& identity) const;

private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> Inputs;
};

// What a member is to the run, which decides the order of the renames: the images, then the MTL
// or .bin that names them, then the model that names those. A scratch file (an image copied into
// the model) is only ever removed.
enum class TMemberRole { Image, Companion, Model, Scratch };

class TOutputSet {
public:
    // `source` is the run's own source, for the wording of a refusal.
    TOutputSet(const TBatchInputs& inputs, const std::string& source);
    // Removes the temporary files of a set that was not committed.
    ~TOutputSet();
    TOutputSet(const TOutputSet&) = delete;
    TOutputSet& operator=(const TOutputSet&) = delete;

    // Creates the empty temporary file for `finalPath` and returns its name; raises the run's
    // error naming `finalPath`, with the reason, when it cannot be or must not be a member. Safe
    // to call from several threads at once.
    std::string CreateTemporary(const std::string& finalPath, TMemberRole role);
    // The final name of `path`, which may be a temporary name; `path` itself when it is neither.
    std::string FinalPathOf(const std::string& path) const;
    // Renames every member into place, once every destination can take it; raises the run's
    // error naming the member that failed, with every temporary file removed and the members
    // already renamed put back as they were.
    void Commit();
    void Discard();

private:
    struct TMember {
        std::string FinalPath;    // as the user's target forms it
        std::string Destination;  // where it is renamed to: a symbolic link's file, else FinalPath
        std::string Temporary;    // empty once renamed or removed
        TMemberRole Role = TMemberRole::Image;
        TFileIdentity Existing;  // of the file at Destination when the member was made
        TTemporaryFileRegistration Registration;
    };
    void RefuseIfNotReplaceable(const std::string& finalPath, const std::string& destination,
                                const TFileIdentity& existing) const;
    void DiscardInSection();

    const TBatchInputs& Inputs;
    TFileIdentity Source;
    mutable std::mutex Mutex;  // guards Members
    std::deque<TMember> Members;
};

}  // namespace vantris::cli
