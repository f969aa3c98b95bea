#include "ReplacedOutputs.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "RunError.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace vantris::cli {

namespace {

std::atomic<unsigned> TemporaryCounter{0};

using platform::FolderPrefixOf;

std::string BaseName(const std::string& path) { return std::string(platform::FileNameOf(path)); }

}  // namespace

TReplacedOutputs::TReplacedOutputs(std::string objPath, std::string mtlPath) {
    Obj.FinalPath = std::move(objPath);
    Mtl.FinalPath = std::move(mtlPath);
}

TReplacedOutputs::~TReplacedOutputs() { Discard(); }

TReplacedOutputs::TOutput& TReplacedOutputs::OutputFor(const std::string& finalPath) {
    return finalPath == Mtl.FinalPath ? Mtl : Obj;
}

std::string TReplacedOutputs::CreateTemporary(const std::string& finalPath) {
    TOutput& output = OutputFor(finalPath);
    // Replacing a symbolic link would cut it from its file: the file it names is replaced
    // instead, also one still to be created.
    const platform::TLinkEnd end = platform::FollowLinks(finalPath);
    output.Destination = end.Path;
    // A device, a pipe or a process's open file is never swapped for a file (--keep-partial
    // writes through them).
    if (end.ThroughProcessFiles) RaiseAccessDenied(finalPath);
    switch (platform::KindOfPath(output.Destination)) {
        case platform::TFileKind::Missing:
        case platform::TFileKind::RegularFile:
        case platform::TFileKind::Directory:  // refused by the rename, with the system's reason
            break;
        default:
            RaiseAccessDenied(finalPath);
    }
    const platform::TReplacedFileTraits traits = platform::TraitsOfRegularFile(output.Destination);
    // A hidden name beside the destination, so that the rename stays within one file system;
    // the name is cut so that the temporary name fits wherever the final one does.
    const std::string suffix = ".vantris-" + std::to_string(platform::ProcessNumber()) + "-";
    std::string base = BaseName(output.Destination);
    constexpr std::size_t RoomForCounter = 10;
    if (base.size() + 1 + suffix.size() + RoomForCounter > platform::LongestName)
        base.resize(platform::LongestName - 1 - suffix.size() - RoomForCounter);
    const std::string stem = FolderPrefixOf(output.Destination) + "." + base + suffix;
    for (;;) {
        std::string temporary = stem + std::to_string(TemporaryCounter.fetch_add(1));
        int created = 0;
        {
            // Created and registered at once, as a second signal sees it.
            const TCleanupSection section;
            created = platform::CreateNewFile(temporary, traits);
            if (created == 0) {
                output.Temporary = std::move(temporary);
                output.Registration = TTemporaryFileRegistration(output.Temporary);
                return output.Temporary;
            }
        }
        if (created != -1) RaiseSystemError(created, finalPath);
    }
}

std::string TReplacedOutputs::FinalPathOf(const std::string& path) const {
    for (const TOutput* output : {&Obj, &Mtl})
        if (!output->Temporary.empty() && path == output->Temporary) return output->FinalPath;
    return path;
}

void TReplacedOutputs::Commit() {
    // Both destinations are asked before either is replaced: an MTL file renamed into place
    // beside an OBJ file that then cannot be would leave a pair of two runs.
    for (TOutput* output : {&Mtl, &Obj}) {
        if (output->Temporary.empty()) continue;
        if (const int refusal = platform::ReplacementRefusal(output->Destination); refusal != 0) {
            Discard();
            RaiseSystemError(refusal, output->FinalPath);
        }
    }
    // What the renames need of the disk is there first: a power cut after them leaves the new
    // files whole, not empty names over the earlier ones.
    for (TOutput* output : {&Mtl, &Obj}) {
        if (output->Temporary.empty()) continue;
        if (const int error = platform::SyncToDisk(output->Temporary); error != 0) {
            Discard();
            RaiseSystemError(error, output->FinalPath);
        }
    }
    int error = 0;
    const TOutput* failed = nullptr;
    {
        const TCleanupSection section;
        // For any other refusal the earlier MTL file keeps a second name until the OBJ file is
        // in place, and goes back if it cannot be.
        std::string earlierMtl;
        if (!Mtl.Temporary.empty() && !Obj.Temporary.empty() &&
            platform::KindOfPath(Mtl.Destination) == platform::TFileKind::RegularFile) {
            earlierMtl = Mtl.Temporary + "-earlier";
            if (platform::LinkAside(Mtl.Destination, earlierMtl) != 0) earlierMtl.clear();
        }
        const bool mtlExisted = platform::KindOfPath(Mtl.Destination) != platform::TFileKind::Missing;
        bool mtlReplaced = false;
        for (TOutput* output : {&Mtl, &Obj}) {
            if (output->Temporary.empty()) continue;
            if ((error = platform::RenameOver(output->Temporary, output->Destination)) != 0) {
                failed = output;
                break;
            }
            output->Temporary.clear();
            output->Registration.Release();
            if (output == &Mtl) mtlReplaced = true;
        }
        if (failed == &Obj && mtlReplaced) {
            if (!earlierMtl.empty())
                (void)platform::RenameOver(earlierMtl, Mtl.Destination);
            else if (!mtlExisted)
                platform::RemoveFile(Mtl.Destination);
        }
        if (!earlierMtl.empty()) platform::RemoveFile(earlierMtl);
        DiscardInSection();
    }
    if (failed) RaiseSystemError(error, failed->FinalPath);
}

void TReplacedOutputs::Discard() {
    const TCleanupSection section;
    DiscardInSection();
}

void TReplacedOutputs::DiscardInSection() {
    for (TOutput* output : {&Obj, &Mtl}) {
        if (output->Temporary.empty()) continue;
        platform::RemoveFile(output->Temporary);
        output->Temporary.clear();
        output->Registration.Release();
    }
}

}  // namespace vantris::cli
