#include "OutputSet.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "RunError.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace vantris::cli {

namespace {

std::atomic<unsigned> TemporaryCounter{0};

// One set's renames at a time: two worlds of a batch share their images' files, and one that
// puts its earlier images back must not take back what another has committed meanwhile.
std::mutex RenamesOfOneSet;

// Two destinations with one key are one file wherever names differ only in letter case.
std::string NameKey(const std::string& destination) {
    return platform::FolderPrefixOf(destination) + platform::FoldedName(platform::FileNameOf(destination));
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
    throw TRunError(TRunErrorKind::Refused, "File access denied (" + reason + ")", 0, path);
}

// Renamed in this order: whatever names a file comes after the file it names.
int RenameRank(TMemberRole role) {
    switch (role) {
        case TMemberRole::Image:
            return 0;
        case TMemberRole::Companion:
            return 1;
        case TMemberRole::Model:
            return 2;
        case TMemberRole::Scratch:
            break;
    }
    return 3;
}

}  // namespace

void TBatchInputs::Add(const std::string& path, std::string description) {
    const TFileIdentity identity = platform::IdentityOfPath(path);
    if (identity.Known) Inputs.emplace(std::pair{identity.Device, identity.Inode}, std::move(description));
}

const std::string* TBatchInputs::Find(const TFileIdentity& identity) const {
    if (!identity.Known) return nullptr;
    const auto found = Inputs.find({identity.Device, identity.Inode});
    return found == Inputs.end() ? nullptr : &found->second;
}

TOutputSet::TOutputSet(const TBatchInputs& inputs, const std::string& source)
    : Inputs(inputs), Source(platform::IdentityOfPath(source)) {}

TOutputSet::~TOutputSet() { Discard(); }

void TOutputSet::RefuseIfNotReplaceable(const std::string& finalPath, const std::string& destination,
                                        const TFileIdentity& existing) const {
    switch (platform::KindOfPath(destination)) {
        case platform::TFileKind::Missing:
        case platform::TFileKind::RegularFile:
        case platform::TFileKind::Directory:  // refused by the commit, with the system's reason
            break;
        case platform::TFileKind::NamedPipe:
            Refuse(finalPath, "the target is a named pipe, which is never replaced by a file");
        case platform::TFileKind::CharacterDevice:
        case platform::TFileKind::BlockDevice:
            Refuse(finalPath, "the target is a device, which is never replaced by a file");
        default:
            Refuse(finalPath, "the target is not a regular file, and is never replaced by one");
    }
    if (existing.SameFileAs(Source)) Refuse(finalPath, "the target is the source itself");
    if (const std::string* input = Inputs.Find(existing))
        Refuse(finalPath, "the target is " + *input + ", which this run reads");
    for (const TMember& member : Members)
        if (member.Role != TMemberRole::Scratch &&
            (NameKey(member.Destination) == NameKey(destination) || existing.SameFileAs(member.Existing)))
            Refuse(finalPath, "the target is also the target " + member.FinalPath + " of this run");
}

std::string TOutputSet::CreateTemporary(const std::string& finalPath, TMemberRole role) {
    // Replacing a symbolic link would cut it from its file: the file it names is replaced
    // instead, also one still to be created.
    const platform::TLinkEnd end = platform::FollowLinks(finalPath);
    const std::string destination = role == TMemberRole::Scratch ? finalPath : end.Path;
    const TFileIdentity existing =
        role == TMemberRole::Scratch ? TFileIdentity{} : platform::IdentityOfPath(destination);
    platform::TReplacedFileTraits traits;
    TMember* member = nullptr;
    {
        std::lock_guard lock(Mutex);
        if (role != TMemberRole::Scratch) {
            // A device, a pipe or a process's open file is never swapped for a file (--keep-partial
            // writes through them), nor is anything the batch reads.
            if (end.ThroughProcessFiles)
                Refuse(finalPath, "the target is a link to a process's open file, which is never replaced");
            RefuseIfNotReplaceable(finalPath, destination, existing);
            traits = platform::TraitsOfRegularFile(destination);
        }
        member = &Members.emplace_back();
        member->FinalPath = finalPath;
        member->Destination = destination;
        member->Role = role;
        member->Existing = existing;
    }
    // A hidden name beside the destination, so that the rename stays within one file system;
    // the name is cut so that the temporary name fits wherever the final one does.
    const std::string suffix = ".vantris-" + std::to_string(platform::ProcessNumber()) + "-";
    std::string base(platform::FileNameOf(destination));
    constexpr std::size_t RoomForCounter = 10;
    if (base.size() + 1 + suffix.size() + RoomForCounter > platform::LongestName)
        base.resize(platform::LongestName - 1 - suffix.size() - RoomForCounter);
    const std::string stem = platform::FolderPrefixOf(destination) + "." + base + suffix;
    for (;;) {
        std::string temporary = stem + std::to_string(TemporaryCounter.fetch_add(1));
        int created = 0;
        {
            // Created and registered at once, as a second signal sees it.
            const TCleanupSection section;
            created = platform::CreateNewFile(temporary, traits);
            if (created == 0) {
                std::lock_guard lock(Mutex);
                member->Temporary = temporary;
                member->Registration = TTemporaryFileRegistration(temporary);
                return temporary;
            }
        }
        if (created != -1) RaiseSystemError(created, finalPath);
    }
}

std::string TOutputSet::FinalPathOf(const std::string& path) const {
    std::lock_guard lock(Mutex);
    for (const TMember& member : Members)
        if (!member.Temporary.empty() && path == member.Temporary) return member.FinalPath;
    return path;
}

void TOutputSet::Commit() {
    // Sections are always entered before the lock is taken: a second signal that waits for the
    // sections to end then never waits for a thread that waits for the lock. No member is made
    // once the run commits, so the members stay where they are meanwhile.
    std::vector<TMember*> renamed;
    {
        std::lock_guard lock(Mutex);
        for (TMember& member : Members)
            if (member.Role != TMemberRole::Scratch && !member.Temporary.empty()) renamed.push_back(&member);
    }
    std::stable_sort(renamed.begin(), renamed.end(), [](const TMember* a, const TMember* b) {
        return RenameRank(a->Role) < RenameRank(b->Role);
    });
    const auto fail = [&](int error, const std::string& path) {
        Discard();
        RaiseSystemError(error, path);
    };
    // Every destination is asked before any is replaced: an image renamed into place beside a
    // model that then cannot be would leave a set of two runs.
    for (const TMember* member : renamed)
        if (const int refusal = platform::ReplacementRefusal(member->Destination); refusal != 0)
            fail(refusal, member->FinalPath);
    // What the renames need of the disk is there first: a power cut after them leaves the new
    // files whole, not empty names over the earlier ones.
    for (const TMember* member : renamed)
        if (const int error = platform::SyncToDisk(member->Temporary); error != 0)
            fail(error, member->FinalPath);
    int error = 0;
    const TMember* failed = nullptr;
    {
        const TCleanupSection section;
        const std::lock_guard renames(RenamesOfOneSet);
        const std::lock_guard lock(Mutex);
        // For a refusal no one could ask about first, each earlier file keeps a second name until
        // the whole set is in place, and goes back if it cannot be.
        struct TEarlier {
            std::string Aside;  // empty: none was kept
            bool Existed = false;
        };
        std::vector<TEarlier> earlier(renamed.size());
        for (std::size_t i = 0; i < renamed.size(); ++i) {
            const platform::TFileKind kind = platform::KindOfPath(renamed[i]->Destination);
            earlier[i].Existed = kind != platform::TFileKind::Missing;
            if (renamed.size() < 2 || kind != platform::TFileKind::RegularFile) continue;
            std::string aside = renamed[i]->Temporary + "-earlier";
            if (platform::LinkAside(renamed[i]->Destination, aside) == 0) earlier[i].Aside = std::move(aside);
        }
        std::size_t done = 0;
        for (; done < renamed.size(); ++done) {
            TMember& member = *renamed[done];
            if ((error = platform::RenameOver(member.Temporary, member.Destination)) != 0) {
                failed = &member;
                break;
            }
            member.Temporary.clear();
            member.Registration.Release();
        }
        if (failed)
            for (std::size_t i = 0; i < done; ++i) {
                if (!earlier[i].Aside.empty()) {
                    if (platform::RenameOver(earlier[i].Aside, renamed[i]->Destination) == 0)
                        earlier[i].Aside.clear();
                } else if (!earlier[i].Existed) {
                    platform::RemoveFile(renamed[i]->Destination);
                }
            }
        for (const TEarlier& kept : earlier)
            if (!kept.Aside.empty()) platform::RemoveFile(kept.Aside);
        DiscardInSection();
    }
    if (failed) RaiseSystemError(error, failed->FinalPath);
}

void TOutputSet::Discard() {
    const TCleanupSection section;
    std::lock_guard lock(Mutex);
    DiscardInSection();
}

void TOutputSet::DiscardInSection() {
    for (TMember& member : Members) {
        if (member.Temporary.empty()) continue;
        platform::RemoveFile(member.Temporary);
        member.Temporary.clear();
        member.Registration.Release();
    }
}

}  // namespace vantris::cli
