// Mutations that know the chunk stream: most of them edit one chunk (its bytes, a count in it, its
// type, its place) and write the tree back with every Size filled in, so that the walk goes deep
// instead of stopping at the first header that a byte change broke. Plain byte mutations stay in
// the mix, since broken sizes are worth exploring too.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ChunkTree.h"
#include "stream/ChunkTypes.h"
#include "FuzzInput.h"

// libFuzzer supplies this: it mutates `data` in place, may grow it up to `maxSize` bytes, and
// returns the new size.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using namespace vantris;
using namespace vantris::fuzz;
using TRandom = std::minstd_rand;

// Gives an index from 0 to count - 1. A count of 0 gives 0 to avoid dividing by zero, so callers
// must rule out an empty list before indexing it.
std::size_t Pick(TRandom& random, std::size_t count) { return count == 0 ? 0 : random() % count; }

// ChangeType draws from this table, because a random 32-bit value would almost never be one of
// these.
constexpr std::uint32_t InterestingTypes[] = {
    ChunkStruct,   ChunkString,         ChunkExtension,          ChunkTexture,
    ChunkMaterial, ChunkMaterialList,   ChunkAtomicSection,      ChunkPlaneSection,
    ChunkWorld,    ChunkCollisionPlg,   ChunkMaterialEffectsPlg, ChunkPlugin129,
    ChunkBinMesh,  ChunkPlugin0294AF01, ChunkPlugin0294AF04,     0x116,
};

// Counts near the limits the run checks, and small ones that keep the walk going.
std::int32_t InterestingCount(TRandom& random, std::int32_t current) {
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    // Max / 12 and Max / 4 are the largest counts whose product with 12 or 4 still fits a signed
    // 32-bit integer: 178956970 * 12 is 2147483640, while one more gives 2147483652, past Max.
    const std::int32_t table[] = {0,
                                  1,
                                  2,
                                  3,
                                  4,
                                  -1,
                                  -2,
                                  Max,
                                  std::numeric_limits<std::int32_t>::min(),
                                  Max / 12,
                                  Max / 12 + 1,
                                  Max / 4,
                                  Max / 4 + 1,
                                  65535,
                                  65536,
                                  256};
    switch (random() % 3) {
        case 0:
            return table[Pick(random, std::size(table))];
        case 1:
            // Moves the count by -4 to +4. The arithmetic here and in the doubling below is
            // unsigned, so passing the end of the range wraps instead of being a signed overflow.
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(current) + (random() % 9) - 4);
        default:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(current) * 2);
    }
}

// Does nothing when the four bytes would pass the end, so the payload keeps its length. memcpy
// copes with unaligned offsets.
void PutInt32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
    if (at + 4 <= bytes.size()) std::memcpy(bytes.data() + at, &value, 4);
}

std::int32_t GetInt32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::int32_t value = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Offsets of the counts the handlers read: T and V of a sector Struct, the mesh count and each
// mesh's index count of a Bin Mesh.
std::vector<std::size_t> CountOffsets(const TChunkNode& node) {
    std::vector<std::size_t> offsets;
    if (node.Container) return offsets;
    if (node.Type == ChunkStruct) {
        offsets = {4, 8};
    } else if (node.Type == ChunkBinMesh) {
        offsets.push_back(4);
        std::size_t at = 12;
        // Each mesh record is 8 bytes, starting with its index count, plus 4 per index: a count of
        // 3 at offset 12 puts the next record at 12 + 8 + 12 = 32. The list stops at 64 offsets.
        while (at + 8 <= node.Payload.size() && offsets.size() < 64) {
            offsets.push_back(at);
            const std::int32_t count = GetInt32(node.Payload, at);
            // A negative or oversized count leads to no next record, so the walk ends. Its own
            // offset is already listed and can still be mutated.
            if (count < 0 || static_cast<std::size_t>(count) > node.Payload.size()) break;
            at += 8 + 4 * static_cast<std::size_t>(count);
        }
    }
    // Offsets whose four bytes do not fit are dropped: a Struct of 10 bytes keeps 4 and loses 8.
    std::erase_if(offsets, [&](std::size_t at) { return at + 4 > node.Payload.size(); });
    return offsets;
}

// Gives one data chunk's payload to libFuzzer's own mutations. It grows by at most `room`, which
// keeps the rewritten input within the maximum size. Containers are left out because their bytes
// live in their children.
bool MutatePayload(TChunkForest& forest, TRandom& random, std::size_t room) {
    std::vector<TChunkPlace> places = AllChunks(forest);
    std::erase_if(places, [](const TChunkPlace& place) { return place.Node().Container; });
    if (places.empty()) return false;
    std::vector<std::uint8_t>& payload = places[Pick(random, places.size())].Node().Payload;
    const std::size_t size = payload.size();
    if (size + room == 0) return false;
    payload.resize(size + room + 1);
    payload.resize(LLVMFuzzerMutate(payload.data(), size, size + room));
    return true;
}

bool MutateCount(TChunkForest& forest, TRandom& random) {
    std::vector<TChunkPlace> places = AllChunks(forest);
    std::erase_if(places, [](const TChunkPlace& place) { return CountOffsets(place.Node()).empty(); });
    if (places.empty()) return false;
    TChunkNode& node = places[Pick(random, places.size())].Node();
    const std::vector<std::size_t> offsets = CountOffsets(node);
    const std::size_t at = offsets[Pick(random, offsets.size())];
    PutInt32(node.Payload, at, InterestingCount(random, GetInt32(node.Payload, at)));
    return true;
}

bool RemoveChunk(TChunkForest& forest, TRandom& random) {
    const std::vector<TChunkPlace> places = AllChunks(forest);
    if (places.empty()) return false;
    const TChunkPlace place = places[Pick(random, places.size())];
    // A container goes with everything below it. After the erase, the entries of `places` must not
    // be used.
    place.Siblings->erase(place.Siblings->begin() + static_cast<std::ptrdiff_t>(place.Index));
    return true;
}

bool CopyChunk(TChunkForest& forest, TRandom& random, std::size_t room) {
    const std::vector<TChunkPlace> places = AllChunks(forest);
    if (places.empty()) return false;
    // Taken by value: the insertion can move the original in memory, and the chosen list may even
    // lie inside the chunk being copied.
    const TChunkNode copy = places[Pick(random, places.size())].Node();
    if (ChunkBytes(copy) > room) return false;
    const std::vector<std::vector<TChunkNode>*> lists = AllChildLists(forest);
    std::vector<TChunkNode>& into = *lists[Pick(random, lists.size())];
    // Picking from size + 1 positions allows the end of the list, and gives an empty container its
    // one position.
    into.insert(into.begin() + static_cast<std::ptrdiff_t>(Pick(random, into.size() + 1)), copy);
    return true;
}

bool SwapSiblings(TChunkForest& forest, TRandom& random) {
    std::vector<std::vector<TChunkNode>*> lists = AllChildLists(forest);
    std::erase_if(lists, [](const auto* list) { return list->size() < 2; });
    if (lists.empty()) return false;
    std::vector<TChunkNode>& list = *lists[Pick(random, lists.size())];
    std::swap(list[Pick(random, list.size())], list[Pick(random, list.size())]);
    return true;
}

bool ChangeType(TChunkForest& forest, TRandom& random) {
    const std::vector<TChunkPlace> places = AllChunks(forest);
    if (places.empty()) return false;
    TChunkNode& node = places[Pick(random, places.size())].Node();
    // The children become payload bytes, so the chunk keeps its size and only its type word can
    // differ in the written stream.
    Flatten(node);
    node.Type = InterestingTypes[Pick(random, std::size(InterestingTypes))];
    return true;
}

// Keeps the chunks and cuts the bytes: a source that ends part way through.
std::size_t Truncate(std::vector<std::uint8_t>& bytes, TRandom& random) {
    if (bytes.empty()) return 0;
    // The new length is below the present one, so at least one byte goes: 100 bytes become 0 to
    // 99.
    return Pick(random, bytes.size());
}

}  // namespace

// The result replaces the input in `data`, which has space for `maxSize` bytes. One draw out of 16
// selects the mutation: 4 plain bytes, 1 a switch bit, 3 a payload, 3 a count, and 1 each for
// removing, copying, swapping, retyping and truncating.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    TRandom random(seed);
    const unsigned choice = random() % 16;
    if (size <= SwitchBytes || choice < 4) return LLVMFuzzerMutate(data, size, maxSize);
    if (choice == 4) {
        data[Pick(random, SwitchBytes)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        return size;
    }
    TChunkForest forest = ParseChunks({data + SwitchBytes, size - SwitchBytes});
    const std::size_t room = maxSize - size;
    bool changed = false;
    switch (choice) {
        case 5:
        case 6:
        case 7:
            changed = MutatePayload(forest, random, room);
            break;
        case 8:
        case 9:
        case 10:
            changed = MutateCount(forest, random);
            break;
        case 11:
            changed = RemoveChunk(forest, random);
            break;
        case 12:
            changed = CopyChunk(forest, random, room);
            break;
        case 13:
            changed = SwapSiblings(forest, random);
            break;
        case 14:
            changed = ChangeType(forest, random);
            break;
        default:
            break;
    }
    std::vector<std::uint8_t> bytes = WriteChunks(forest);
    if (choice == 15) {
        // The Size fields were filled in before this cut, so a chunk that it runs through claims
        // more bytes than remain.
        bytes.resize(Truncate(bytes, random));
        changed = true;
    }
    // `data` still holds the unchanged input here, so when an edit found nothing to work on, or
    // the result is too large, a plain mutation starts from the original bytes.
    if (!changed || bytes.size() + SwitchBytes > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    if (!bytes.empty()) std::memcpy(data + SwitchBytes, bytes.data(), bytes.size());
    return SwitchBytes + bytes.size();
}

// Puts one chunk of the second input somewhere into the first.
extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* data1, std::size_t size1,
                                                 const std::uint8_t* data2, std::size_t size2,
                                                 std::uint8_t* out, std::size_t maxOutSize,
                                                 unsigned int seed) {
    TRandom random(seed);
    if (size1 < SwitchBytes || size2 < SwitchBytes || maxOutSize < SwitchBytes) return 0;
    TChunkForest into = ParseChunks({data1 + SwitchBytes, size1 - SwitchBytes});
    TChunkForest from = ParseChunks({data2 + SwitchBytes, size2 - SwitchBytes});
    const std::vector<TChunkPlace> donors = AllChunks(from);
    if (donors.empty()) return 0;
    // A reference is enough here, unlike in CopyChunk: the donor belongs to `from`, which
    // inserting into the other forest does not touch.
    const TChunkNode& donor = donors[Pick(random, donors.size())].Node();
    const std::vector<std::vector<TChunkNode>*> lists = AllChildLists(into);
    std::vector<TChunkNode>& list = *lists[Pick(random, lists.size())];
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(Pick(random, list.size() + 1)), donor);
    const std::vector<std::uint8_t> bytes = WriteChunks(into);
    // Checked before `out` is written. Returning 0 tells libFuzzer that this crossover made no
    // input.
    if (bytes.size() + SwitchBytes > maxOutSize) return 0;
    std::memcpy(out, data1, SwitchBytes);
    if (!bytes.empty()) std::memcpy(out + SwitchBytes, bytes.data(), bytes.size());
    return SwitchBytes + bytes.size();
}
