/*
 * Parses a byte stream into nested chunks, lists the places where a mutator can edit them, and
 * writes them back. Parsing recurses through ParseRun and ParseWhole, which together decide
 * whether a payload becomes children or stays bytes. Nodes store no size: PayloadBytes and
 * ChunkBytes work it out from the present contents on writing, so edits need no bookkeeping. The
 * collectors return pointers into the forest, which must outlive them.
 */
#include "ChunkTree.h"

#include <cstring>

#include "stream/ChunkTypes.h"

namespace vantris::fuzz {

namespace {

// Deeper nesting than any world has; past it payloads stay bytes, which bounds the recursion.
constexpr int MaxDepth = 48;
// Three 32-bit words: Type at 0, Size at 4, Version at 8.
constexpr std::size_t HeaderBytes = 12;

std::uint32_t ReadU32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

// Reads whole chunks from `bytes`; returns how many bytes they cover.
std::size_t ParseRun(std::span<const std::uint8_t> bytes, std::vector<TChunkNode>& out, int depth);

// True only when whole chunks cover every byte. An empty payload passes, giving a container
// without children. On false, `out` may already hold some chunks.
bool ParseWhole(std::span<const std::uint8_t> bytes, std::vector<TChunkNode>& out, int depth) {
    return ParseRun(bytes, out, depth) == bytes.size();
}

std::size_t ParseRun(std::span<const std::uint8_t> bytes, std::vector<TChunkNode>& out, int depth) {
    std::size_t at = 0;
    while (bytes.size() - at >= HeaderBytes) {
        const std::uint32_t size = ReadU32(bytes.data() + at + 4);
        // Comparing with the bytes left, rather than adding to `at`, cannot overflow. With 40
        // bytes and `at` 0, a size of 28 is accepted and 29 ends the run.
        if (size > bytes.size() - at - HeaderBytes) break;
        TChunkNode node;
        node.Type = ReadU32(bytes.data() + at);
        node.Version = ReadU32(bytes.data() + at + 8);
        const std::span<const std::uint8_t> payload = bytes.subspan(at + HeaderBytes, size);
        if (IsContainerType(node.Type) && depth < MaxDepth && ParseWhole(payload, node.Children, depth + 1)) {
            node.Container = true;
        } else {
            // A failed ParseWhole may have left the chunks it read before stopping; they must not
            // stay beside the payload.
            node.Children.clear();
            node.Payload.assign(payload.begin(), payload.end());
        }
        out.push_back(std::move(node));
        at += HeaderBytes + size;
    }
    return at;
}

void CollectChunks(std::vector<TChunkNode>& list, std::vector<TChunkPlace>& out) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back({&list, i});
        if (list[i].Container) CollectChunks(list[i].Children, out);
    }
}

void CollectLists(std::vector<TChunkNode>& list, std::vector<std::vector<TChunkNode>*>& out) {
    for (TChunkNode& node : list)
        if (node.Container) {
            out.push_back(&node.Children);
            CollectLists(node.Children, out);
        }
}

// A container's size is the sum of its children with their headers: data chunks of 4 and 8 bytes
// give 16 + 20 = 36.
std::size_t PayloadBytes(const TChunkNode& node) {
    if (!node.Container) return node.Payload.size();
    std::size_t total = 0;
    for (const TChunkNode& child : node.Children) total += ChunkBytes(child);
    return total;
}

}  // namespace

TChunkForest ParseChunks(std::span<const std::uint8_t> bytes) {
    TChunkForest forest;
    const std::size_t covered = ParseRun(bytes, forest.Chunks, 0);
    forest.Tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(covered), bytes.end());
    return forest;
}

std::size_t ChunkBytes(const TChunkNode& node) { return HeaderBytes + PayloadBytes(node); }

void AppendChunk(std::vector<std::uint8_t>& out, const TChunkNode& node) {
    PutU32(out, node.Type);
    PutU32(out, static_cast<std::uint32_t>(PayloadBytes(node)));
    PutU32(out, node.Version);
    // The Container flag decides, not Type, so a container type whose payload did not parse is
    // written from its bytes.
    if (node.Container) {
        for (const TChunkNode& child : node.Children) AppendChunk(out, child);
    } else {
        out.insert(out.end(), node.Payload.begin(), node.Payload.end());
    }
}

std::vector<std::uint8_t> WriteChunks(const TChunkForest& forest) {
    std::vector<std::uint8_t> out;
    for (const TChunkNode& node : forest.Chunks) AppendChunk(out, node);
    out.insert(out.end(), forest.Tail.begin(), forest.Tail.end());
    return out;
}

std::vector<TChunkPlace> AllChunks(TChunkForest& forest) {
    std::vector<TChunkPlace> places;
    CollectChunks(forest.Chunks, places);
    return places;
}

std::vector<std::vector<TChunkNode>*> AllChildLists(TChunkForest& forest) {
    // The top-level list is present even for an empty forest, so callers can pick from the result
    // without checking.
    std::vector<std::vector<TChunkNode>*> lists{&forest.Chunks};
    CollectLists(forest.Chunks, lists);
    return lists;
}

void Flatten(TChunkNode& node) {
    if (!node.Container) return;
    std::vector<std::uint8_t> bytes;
    for (const TChunkNode& child : node.Children) AppendChunk(bytes, child);
    node.Children.clear();
    node.Payload = std::move(bytes);
    node.Container = false;
}

}  // namespace vantris::fuzz
