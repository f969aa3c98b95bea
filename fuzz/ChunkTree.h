#pragma once
// A RenderWare binary stream as a tree, for a mutator that edits chunks rather than bytes: a
// chunk of a container type whose payload is exactly a run of whole chunks holds them as children,
// every other chunk holds its payload as bytes. Writing the tree back fills in every Size, so an
// edited chunk leaves its ancestors consistent. Bytes that form no whole chunk are kept as a tail,
// and a tree written back unchanged gives exactly the bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantris::fuzz {

struct TChunkNode {
    std::uint32_t Type = 0;
    std::uint32_t Version = 0;
    bool Container = false;
    std::vector<std::uint8_t> Payload;  // a data chunk's bytes
    std::vector<TChunkNode> Children;   // a container's chunks
};

struct TChunkForest {
    std::vector<TChunkNode> Chunks;
    std::vector<std::uint8_t> Tail;
};

// Where a chunk sits: its parent's list and its index there.
struct TChunkPlace {
    std::vector<TChunkNode>* Siblings = nullptr;
    std::size_t Index = 0;
    TChunkNode& Node() const { return (*Siblings)[Index]; }
};

TChunkForest ParseChunks(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> WriteChunks(const TChunkForest& forest);
void AppendChunk(std::vector<std::uint8_t>& out, const TChunkNode& node);
std::size_t ChunkBytes(const TChunkNode& node);  // header included

// Every chunk in document order. The places stay valid until a list is changed.
std::vector<TChunkPlace> AllChunks(TChunkForest& forest);
// Every container's child list, the top level first: where a chunk may be put.
std::vector<std::vector<TChunkNode>*> AllChildLists(TChunkForest& forest);

// Turns a container into a data chunk holding the same bytes.
void Flatten(TChunkNode& node);

}  // namespace vantris::fuzz
