#pragma once
// The structured reading's walk over a World's chunk tree: its containers are entered, every other
// chunk is data, read by the visitor or skipped whole by its Size, and each chunk must lie inside
// the one that holds it. Damage ends the walk with a TRunError whose message says what and at
// which byte. Both the survey (a small-window reader) and the conversion (the run's reader) walk
// with it, so they agree on every chunk.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stream/ChunkTypes.h"
#include "RunError.h"
#include "stream/ChunkHeader.h"

namespace vantris {

// Containers open deeper than this are taken for damage: a World, its plane sections (one per
// level of the sector tree), an Atomic Section, its Extension, and the material chunks.
inline constexpr std::size_t MaxChunkDepth = 4096;

struct TWalkedChunk {
    TChunkHeader Header;
    std::uint64_t Offset = 0;           // of the header
    std::uint64_t End = 0;              // of the payload
    std::uint32_t ParentType = 0;       // 0 for the World
    std::uint32_t GrandparentType = 0;  // 0 when there is none
    std::uint32_t Index = 0;            // among the parent's children, from 0
    std::uint32_t Children = 0;         // of a container, so far

    std::uint64_t Payload() const { return Offset + ChunkHeaderSize; }
};

// The World, the sections and the material chunks, and Extensions: the chunks that hold chunks.
bool IsStructuredContainer(std::uint32_t type);

[[noreturn]] void RaiseDamage(const std::string& message);
// "damaged: the Bin Mesh at byte 1234", the start of a message about the chunk.
std::string DamagedChunk(const TWalkedChunk& chunk);

template <typename TReader>
class TWorldVisitor {
public:
    virtual ~TWorldVisitor() = default;
    virtual void Enter(const TWalkedChunk&) {}
    virtual void Leave(const TWalkedChunk&) {}
    // Reads what it needs of a data chunk, never past its end; the walk then moves to the end.
    virtual void Data(TReader&, const TWalkedChunk&) {}
    // After every chunk, with the position reached; true stops the walk.
    virtual bool AfterChunk(std::uint64_t) { return false; }
};

// Raises the damage of a source that is no World. A World that says it ends past the source's
// end is walked up to the cut: `cut` gets the message the walk raises there.
void CheckWorldHeader(const TChunkHeader& world, std::uint64_t length, std::string* cut = nullptr);

// The message for a source of `length` bytes whose World says it ends at `end`.
std::string CutShortMessage(std::uint64_t end, std::uint64_t length);

template <typename TReader>
bool WalkOpenChunks(TReader& reader, std::vector<TWalkedChunk>& open, TWorldVisitor<TReader>& visitor,
                    std::pair<std::uint32_t, std::uint64_t>& reading, std::uint64_t length,
                    const std::string& cut);

// Walks the World at the start of a source of `length` bytes. Returns false when the visitor
// stopped it. A World cut short is walked as far as its chunks lie whole in the file: the first
// chunk that does not raises the cut's damage, so what lies before it is read (and written)
// first.
template <typename TReader>
bool WalkWorld(TReader& reader, std::uint64_t length, TWorldVisitor<TReader>& visitor) {
    if (length < ChunkHeaderSize) CheckWorldHeader({}, length);
    reader.MoveTo(0);
    TWalkedChunk world;
    world.Header = ReadChunkHeader(reader);
    world.End = ChunkHeaderSize + world.Header.Size;
    std::string cut;
    CheckWorldHeader(world.Header, length, &cut);
    std::vector<TWalkedChunk> open{world};
    visitor.Enter(world);
    if (visitor.AfterChunk(reader.Position())) return false;
    // The chunk being read, named when the source turns out shorter than the walk found it (it
    // shrank during the run).
    std::pair<std::uint32_t, std::uint64_t> reading{world.Header.Type, 0};
    try {
        return WalkOpenChunks(reader, open, visitor, reading, length, cut);
    } catch (TRunError& error) {
        if (error.Kind() == TRunErrorKind::ReadBeyondEnd && !error.HasChunk())
            error.SetChunk(reading.first, reading.second);
        throw;
    }
}

// The walk below the chunks `open`; `reading` follows the chunk being read (type, offset).
template <typename TReader>
bool WalkOpenChunks(TReader& reader, std::vector<TWalkedChunk>& open, TWorldVisitor<TReader>& visitor,
                    std::pair<std::uint32_t, std::uint64_t>& reading, std::uint64_t length,
                    const std::string& cut) {
    while (!open.empty()) {
        const std::uint64_t at = reader.Position();
        TWalkedChunk& parent = open.back();
        if (at == parent.End) {
            const TWalkedChunk done = parent;
            open.pop_back();
            visitor.Leave(done);
            continue;
        }
        if (!cut.empty() && at + ChunkHeaderSize > length) RaiseDamage(cut);
        if (parent.End - at < ChunkHeaderSize)
            RaiseDamage("damaged: the " + ChunkName(parent.Header.Type) + " at byte " +
                        std::to_string(parent.Offset) + " ends at byte " + std::to_string(parent.End) +
                        ", but its last " + std::to_string(parent.End - at) + " bytes, from byte " +
                        std::to_string(at) + ", are too few for a chunk header");
        TWalkedChunk chunk;
        chunk.Offset = at;
        reading = {parent.Header.Type, parent.Offset};
        chunk.Header = ReadChunkHeader(reader);
        reading = {chunk.Header.Type, at};
        chunk.End = chunk.Payload() + chunk.Header.Size;
        chunk.ParentType = parent.Header.Type;
        chunk.GrandparentType = open.size() > 1 ? open[open.size() - 2].Header.Type : 0;
        chunk.Index = parent.Children++;
        if (chunk.End > parent.End)
            RaiseDamage("damaged: the " + ChunkName(chunk.Header.Type) + " at byte " + std::to_string(at) +
                        " says it ends at byte " + std::to_string(chunk.End) + ", past the end of the " +
                        ChunkName(parent.Header.Type) + " at byte " + std::to_string(parent.Offset) +
                        " that holds it (byte " + std::to_string(parent.End) + ")");
        // A container past the cut is entered: the children that lie whole before it are read.
        if (!cut.empty() && chunk.End > length && !IsStructuredContainer(chunk.Header.Type)) RaiseDamage(cut);
        if (IsStructuredContainer(chunk.Header.Type)) {
            if (open.size() >= MaxChunkDepth)
                RaiseDamage("damaged: chunks nested more than " + std::to_string(MaxChunkDepth) +
                            " deep at byte " + std::to_string(at));
            open.push_back(chunk);
            visitor.Enter(chunk);
        } else {
            visitor.Data(reader, chunk);
            if (reader.Position() > chunk.End)
                RaiseDamage("damaged: the " + ChunkName(chunk.Header.Type) + " at byte " +
                            std::to_string(at) + " holds more than its " + std::to_string(chunk.Header.Size) +
                            " bytes");
            reader.MoveTo(chunk.End);
        }
        if (visitor.AfterChunk(reader.Position())) return false;
    }
    return true;
}

}  // namespace vantris
