/*
 * Builds synthetic RenderWare worlds from options and a seed and hands their bytes to a sink.
 * GenerateWorld makes a hashed terrain cut into sectors: PlanWorld first works out each sector's
 * length, then TWorldWriter rebuilds each sector from the same seed and number and sends it on, so
 * only one sector's geometry is held at a time. Lengths are written ahead of the content they
 * cover, so planner and writer must agree to the byte; both the sector and the total are checked.
 * GenerateRooms takes another path: a small block of rooms in one sector, built whole in memory
 * and sent in one call.
 */
#include "LevelGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "stream/ChunkTypes.h"

namespace vantris::levelgen {
namespace {

// Half the side of the square the sectors cover; positions stay well inside |x| < 10^4.
constexpr double WorldHalfSide = 9000.0;
// Noise stays in [0, 1), so terrain heights lie from 0 to just under 325. The world's bounds and
// the vertex shading both depend on that range.
constexpr double HeightLarge = 300.0, HeightSmall = 25.0;

// Integer hashing only, never the library's distributions or sin(), so the bytes are the same
// with every compiler and C library.
std::uint64_t Mix(std::uint64_t x) {
    // The SplitMix64 step. Unsigned arithmetic wraps, so overflow here is well defined and the
    // same everywhere.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The value is mixed again after each argument, so their order counts: (1, 2) and (2, 1) give
// unrelated results. For a sector, `b` separates the uses: 1 columns, 2 rows, 3 vertex shifts, 4
// colour grain. Changing one of these numbers changes the generated bytes.
std::uint64_t Hash(std::uint64_t seed, std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0) {
    return Mix(Mix(Mix(Mix(seed) ^ a) ^ b) ^ c);
}

// A value in [0, 1) with 24 bits, exact as a float.
double Unit(std::uint64_t h) { return static_cast<double>(h >> 40) / 16777216.0; }

// Counts up from 0 and stops before the square passes n: 24 gives 4, because 25 is too large. The
// product is taken in 64 bits so that it cannot wrap for a large n.
std::uint32_t SquareRootFloor(std::uint32_t n) {
    std::uint32_t r = 0;
    while (static_cast<std::uint64_t>(r + 1) * (r + 1) <= n) ++r;
    return r;
}

// Value noise: hashed heights on a square lattice, blended with smoothstep.
double Noise(std::uint64_t seed, double x, double z, double spacing) {
    // floor, not a cast, so that negative coordinates work: x = -45 at spacing 90 falls in cell -1
    // with fraction 0.5, where truncation would give cell 0 and fraction -0.5.
    const double gx = std::floor(x / spacing), gz = std::floor(z / spacing);
    const double fx = x / spacing - gx, fz = z / spacing - gz;
    const auto ix = static_cast<std::int64_t>(gx), iz = static_cast<std::int64_t>(gz);
    // Negative cell numbers wrap to large unsigned ones, which still tell the cells apart. Hashing
    // the spacing too gives the two layers of Height unrelated lattices from one seed.
    auto corner = [&](std::int64_t dx, std::int64_t dz) {
        return Unit(Hash(seed, static_cast<std::uint64_t>(ix + dx), static_cast<std::uint64_t>(iz + dz),
                         static_cast<std::uint64_t>(spacing)));
    };
    // 3f² - 2f³ has zero slope at 0 and 1, so the surface shows no crease where two lattice cells
    // meet.
    const double sx = fx * fx * (3 - 2 * fx), sz = fz * fz * (3 - 2 * fz);
    const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return top + (bottom - top) * sz;
}

// Depends on the seed and the position alone, not on the sector, so two sectors that share a
// border point get the same height there.
double Height(std::uint64_t seed, double x, double z) {
    return HeightLarge * Noise(seed, x, z, 700.0) + HeightSmall * Noise(seed, x, z, 90.0);
}

// Packed normal of the terrain at (x, z): signed bytes x, y, z, then a zero pad byte.
std::uint32_t PackedNormal(std::uint64_t seed, double x, double z) {
    // Central differences over two units give the slopes; the normal of y = f(x, z) is then (-dx,
    // 1, -dz) scaled to length 1. The length is at least 1, so the divisions need no guard.
    const double dx = (Height(seed, x + 1, z) - Height(seed, x - 1, z)) / 2;
    const double dz = (Height(seed, x, z + 1) - Height(seed, x, z - 1)) / 2;
    const double length = std::sqrt(dx * dx + 1 + dz * dz);
    // The step through uint8_t keeps a negative component from spreading its sign bits over the
    // other bytes: -0.5 becomes -64 and is stored as 0xC0.
    auto pack = [](double v) {
        return static_cast<std::uint32_t>(
            static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(v * 127))));
    };
    return pack(-dx / length) | pack(1 / length) << 8 | pack(-dz / length) << 16;
}

// The shape of one sector, decided by the seed and its number alone so that the writer can
// recompute it after the sizes were planned.
struct TSectorPlan {
    // Columns and Rows count vertices, so there is one grid cell fewer each way, and both must be
    // at least 2 for a sector to have any triangle.
    std::uint32_t Columns = 2, Rows = 2;
    std::uint32_t Bands = 1;
    std::uint64_t Vertices() const { return std::uint64_t{Columns} * Rows; }
    std::uint64_t Triangles() const { return 2ull * (Columns - 1) * (Rows - 1); }
    // Grid cell rows of band b: the rows are dealt out as evenly as possible.
    std::uint32_t BandRows(std::uint32_t b) const {
        // The first bands take the remainder: 11 rows make 10 cell rows, which 3 bands split into
        // 4, 3 and 3. The bands add up to all the cell rows.
        const std::uint32_t cells = Rows - 1;
        return cells / Bands + (b < cells % Bands ? 1 : 0);
    }
};

// Needs a MaxVertices of at least 4, so callers must have passed CheckOptions first. With 1000,
// side is 31 and spread 7: columns fall in 24 to 31, and 24 columns allow 24 to 41 rows, at most
// 984 vertices.
TSectorPlan PlanSector(const TWorldOptions& options, std::uint64_t index) {
    const std::uint32_t side = SquareRootFloor(options.MaxVertices);
    const std::uint32_t spread = side / 4;
    TSectorPlan plan;
    plan.Columns = side - static_cast<std::uint32_t>(Hash(options.Seed, index, 1) % (spread + 1));
    const std::uint32_t rowsLow = std::max<std::uint32_t>(2, side - spread);
    // Dividing by the columns chosen keeps the vertex total within MaxVertices. Columns never
    // exceed side, so this is at least side, hence not below rowsLow, and the modulus on the next
    // line cannot be zero.
    const std::uint32_t rowsHigh = options.MaxVertices / plan.Columns;
    plan.Rows = rowsLow + static_cast<std::uint32_t>(Hash(options.Seed, index, 2) % (rowsHigh - rowsLow + 1));
    // No more bands than materials, so that no material comes twice in a sector, and no more than
    // cell rows, so that no band is empty.
    plan.Bands = std::min({options.MaterialsPerSector, options.Materials, plan.Rows - 1});
    return plan;
}

// Deals the materials out in turn across sectors: with 3 per sector and 8 materials, sector 0
// takes 0, 1, 2 and sector 2 takes 6, 7, 0.
std::uint32_t BandMaterial(const TWorldOptions& options, std::uint64_t sector, std::uint32_t band) {
    return static_cast<std::uint32_t>((sector * options.MaterialsPerSector + band) % options.Materials);
}

// Must count exactly what BuildSector appends for a band. For 3 cell rows of 5 columns, a strip
// has 3 * 10 + 2 * 2 = 34 indices and a list 3 * 4 * 6 = 72. `rows` must be at least 1, or the
// subtraction wraps.
std::uint64_t MeshIndexCount(const TWorldOptions& options, const TSectorPlan& plan, std::uint32_t rows) {
    if (options.Meshes == TMeshKind::TriangleStrips)
        return std::uint64_t{rows} * 2 * plan.Columns + (std::uint64_t{rows} - 1) * 2;
    return std::uint64_t{rows} * (plan.Columns - 1) * 6;
}

// Gets a sector's length from its counts alone, without building geometry. A change to what
// BuildSector stores has to be matched here, or TWorldWriter throws on the first sector that
// differs.
std::uint64_t PlannedAtomicSize(const TWorldOptions& options, const TSectorPlan& plan) {
    std::vector<std::uint64_t> counts;
    for (std::uint32_t b = 0; b < plan.Bands; ++b)
        counts.push_back(MeshIndexCount(options, plan, plan.BandRows(b)));
    return AtomicSectionSize(plan.Vertices(), plan.Triangles(), counts, options.Layout, options.Plugin129,
                             options.PluginData);
}

// Where the sectors lie: a square grid of cells, filled row by row.
struct TGrid {
    // Sector numbers run along x first: the remainder by Side gives the column and the quotient
    // the row, so the last rows may be partly or wholly empty.
    std::uint64_t Side = 1;
    double Cell = 2 * WorldHalfSide;
    double OriginX(std::uint64_t sector) const {
        return -WorldHalfSide + Cell * static_cast<double>(sector % Side);
    }
    double OriginZ(std::uint64_t sector) const {
        return -WorldHalfSide + Cell * static_cast<double>(sector / Side);
    }
};

// Takes the smallest square that holds all the sectors: 5 sectors need a side of 3, which makes
// each cell 6000 units wide.
TGrid MakeGrid(std::uint64_t sectors) {
    TGrid grid;
    while (grid.Side * grid.Side < sectors) ++grid.Side;
    grid.Cell = 2 * WorldHalfSide / static_cast<double>(grid.Side);
    return grid;
}

// Fills `atomic` with the sector's vertices, triangles and meshes in the shape `plan` gives. The
// vectors are emptied first because the writer passes the same object for sector after sector;
// leftovers would join the new geometry.
void BuildSector(const TWorldOptions& options, const TGrid& grid, std::uint64_t index,
                 const TSectorPlan& plan, TAtomicSpec& atomic) {
    TSectorSpec& s = atomic.Sector;
    s.Positions.clear();
    s.Normals.clear();
    s.Colours.clear();
    s.TexCoords.clear();
    s.ExtraTexCoords.clear();
    s.Triangles.clear();
    atomic.Meshes.clear();
    atomic.Kind = options.Meshes;
    atomic.Plugin129 = options.Plugin129;
    atomic.PluginData = options.PluginData;

    const double x0 = grid.OriginX(index), z0 = grid.OriginZ(index);
    // Dividing by the cells, not the vertices, puts the last column and row on the far edge of the
    // grid cell, where the next sector begins.
    const double stepX = grid.Cell / (plan.Columns - 1), stepZ = grid.Cell / (plan.Rows - 1);
    for (std::uint32_t r = 0; r < plan.Rows; ++r) {
        for (std::uint32_t c = 0; c < plan.Columns; ++c) {
            double x = x0 + stepX * c, z = z0 + stepZ * r;
            // Inner vertices wander a little; border ones stay put so neighbours meet.
            if (r > 0 && c > 0 && r + 1 < plan.Rows && c + 1 < plan.Columns) {
                // Row and column share one hash argument, which keeps them distinct while a column
                // number fits 16 bits. Each shift is at most 0.15 of a step, so neighbouring
                // vertices cannot change places. Mixing the hash again gives z a value of its own.
                const std::uint64_t h = Hash(options.Seed, index, 3, std::uint64_t{r} << 16 | c);
                x += (Unit(h) - 0.5) * 0.3 * stepX;
                z += (Unit(Mix(h)) - 0.5) * 0.3 * stepZ;
            }
            // Sampled after the shift, so that a moved vertex still lies on the terrain.
            const double y = Height(options.Seed, x, z);
            s.Positions.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
            // The position was just pushed, so the size is the vertex number counted from 1. The
            // grain is 0 to 15.
            const auto grain = static_cast<double>(Hash(options.Seed, index, 4, s.Positions.size()) & 15);
            // Runs from 80 to below 80 + 120 + 15 = 215, so it fits a byte, and taking 10 off for
            // blue cannot wrap.
            const auto shade = static_cast<std::uint8_t>(80 + 120 * y / (HeightLarge + HeightSmall) + grain);
            s.Colours.push_back({shade, shade, static_cast<std::uint8_t>(shade - 10), 255});
            // Taken from world coordinates, so a texture repeats every 128 units and runs on
            // unbroken from one sector to the next.
            s.TexCoords.push_back({static_cast<float>(x / 128), static_cast<float>(z / 128)});
            if (options.Layout.Normals) s.Normals.push_back(PackedNormal(options.Seed, x, z));
            // The second set instead spans 0 to 1 once across each sector.
            if (options.Layout.ExtraUV)
                s.ExtraTexCoords.push_back(
                    {static_cast<float>((x - x0) / grid.Cell), static_cast<float>((z - z0) / grid.Cell)});
        }
    }

    // Numbers vertices in the order the loops above pushed them. The 16-bit result holds only
    // while a sector has no more than 65536 vertices, so MaxSectorVertices must respect that.
    auto vertex = [&](std::uint32_t r, std::uint32_t c) {
        return static_cast<std::uint16_t>(r * plan.Columns + c);
    };
    // Bands follow one another down the grid. The row of vertices between two bands is used by
    // both, while each cell row belongs to one band.
    std::uint32_t firstRow = 0;
    for (std::uint32_t b = 0; b < plan.Bands; ++b) {
        const std::uint32_t rows = plan.BandRows(b);
        const std::uint32_t material = BandMaterial(options, index, b);
        const auto word = static_cast<std::uint16_t>(material);
        TMesh mesh;
        mesh.Material = static_cast<std::int32_t>(material);
        for (std::uint32_t r = firstRow; r < firstRow + rows; ++r) {
            for (std::uint32_t c = 0; c + 1 < plan.Columns; ++c) {
                // Both halves of a cell share the diagonal from (r + 1, c) to (r, c + 1) and wind
                // the same way, with the cross product of their edges pointing up. The strip order
                // below yields the same two triangles.
                const TTriangle first{word, vertex(r, c), vertex(r + 1, c), vertex(r, c + 1)};
                const TTriangle second{word, vertex(r + 1, c), vertex(r + 1, c + 1), vertex(r, c + 1)};
                s.Triangles.push_back(first);
                s.Triangles.push_back(second);
                if (options.Meshes == TMeshKind::TriangleLists)
                    for (const TTriangle& t : {first, second})
                        mesh.Indices.insert(mesh.Indices.end(), {t.A, t.B, t.C});
            }
            if (options.Meshes == TMeshKind::TriangleStrips) {
                // One strip down the band; rows are joined by repeating the last index of one
                // and the first of the next (degenerate triangles).
                if (r != firstRow)
                    mesh.Indices.insert(mesh.Indices.end(), {vertex(r, plan.Columns - 1), vertex(r, 0)});
                // Zigzags between the two rows, giving 2 * Columns indices. With the 2 joining
                // ones each row starts at an even place in the strip, so the alternating winding
                // comes out alike in every row.
                for (std::uint32_t c = 0; c < plan.Columns; ++c)
                    mesh.Indices.insert(mesh.Indices.end(), {vertex(r, c), vertex(r + 1, c)});
            }
        }
        atomic.Meshes.push_back(std::move(mesh));
        firstRow += rows;
    }
}

// Writes the tree of sections for a planned world. It keeps references to the options, sink,
// observer and materials, so these must outlive it. GenerateWorld also uses its Buffer and Emit
// for what comes before and after the sections, so that one counter covers all the bytes.
class TWorldWriter {
public:
    TWorldWriter(const TWorldOptions& options, const TByteSink& sink, const TSectorObserver& onSector,
                 const std::vector<TMaterialSpec>& materials, std::vector<std::uint64_t> offsets)
        : Options(options),
          Sink(sink),
          OnSector(onSector),
          Materials(materials),
          AtomicOffsets(std::move(offsets)),
          Grid(MakeGrid(AtomicOffsets.size() - 1)) {}

    // A binary tree with n leaves has n - 1 inner nodes, so sectors [2, 5) add two plane sections
    // to the three sector lengths. The range must not be empty.
    std::uint64_t SectionsSize(std::uint64_t first, std::uint64_t last) const {
        return AtomicOffsets[last] - AtomicOffsets[first] + (last - first - 1) * PlaneSectionOverhead;
    }

    // Sectors [first, last) as a balanced tree, cut alternately across x and z.
    void Sections(std::uint64_t first, std::uint64_t last, std::uint32_t depth) {
        // The only exit from the recursion, so callers must pass at least one sector. Halving
        // keeps the depth near the base-2 logarithm of the sector count.
        if (last - first == 1) {
            Atomic(first);
            return;
        }
        // An odd range gives its extra sector to the right half: [0, 5) becomes [0, 2) and [2, 5).
        const std::uint64_t middle = first + (last - first) / 2;
        const bool acrossX = depth % 2 == 0;
        TPlaneSpec plane;
        plane.Axis = acrossX ? 0 : 8;
        plane.Value = static_cast<float>(acrossX ? Grid.OriginX(middle) : Grid.OriginZ(middle));
        plane.LeftValue = plane.RightValue = plane.Value;
        // A half of one sector is just what the recursion writes as an atomic section, so these
        // flags tell a reader which kind of child follows.
        plane.LeftIsAtomic = middle - first == 1;
        plane.RightIsAtomic = last - middle == 1;

        // Has to be filled and emitted before the recursion, both because a parent precedes its
        // children in the stream and because they reuse this buffer.
        Buffer.Clear();
        // SectionsSize counts this plane section whole, but a chunk's length leaves out its own
        // 12-byte header.
        Buffer.Header(ChunkPlaneSection, static_cast<std::uint32_t>(SectionsSize(first, last) - 12));
        PlaneSectionStruct(Buffer, plane);
        Emit(Buffer.Data());
        Sections(first, middle, depth + 1);
        Sections(middle, last, depth + 1);
    }

    // Everything sent to the sink passes through here, so that Summary.Bytes can be held against
    // the planned total at the end.
    void Emit(std::span<const std::uint8_t> bytes) {
        Sink(bytes);
        Summary.Bytes += bytes.size();
    }

    TWorldSummary Summary;
    TStreamBuilder Buffer;

private:
    void Atomic(std::uint64_t index) {
        // Gives the same shape as in PlanWorld, since it depends on the options and the index
        // alone; the plans themselves need not be stored.
        const TSectorPlan plan = PlanSector(Options, index);
        BuildSector(Options, Grid, index, plan, Sector);
        Buffer.Clear();
        AtomicSection(Buffer, Sector, Options.Layout);
        // The lengths of the enclosing chunks have already gone to the sink, so a difference
        // cannot be mended now and the world is abandoned part-written.
        if (Buffer.Size() != AtomicOffsets[index + 1] - AtomicOffsets[index])
            throw std::logic_error("sector " + std::to_string(index) +
                                   " came out at another length than planned");
        Summary.Vertices += Sector.Sector.Positions.size();
        Summary.Triangles += Sector.Sector.Triangles.size();
        Summary.FaceLines += CountFaceLines(Sector.Sector.Triangles, Sector.Meshes, Materials);
        // The observer is optional, and is called before the sector's bytes reach the sink.
        if (OnSector) OnSector(Sector);
        Emit(Buffer.Data());
    }

    const TWorldOptions& Options;
    const TByteSink& Sink;
    const TSectorObserver& OnSector;
    const std::vector<TMaterialSpec>& Materials;
    // Sector i occupies entries i to i + 1, so there is one entry more than sectors. It must stay
    // declared before Grid: members are initialised in declaration order, and Grid is made from
    // this vector's size.
    std::vector<std::uint64_t> AtomicOffsets;  // running total of atomic section lengths
    TGrid Grid;
    // Kept as a member so that its vectors' memory is reused from sector to sector.
    TAtomicSpec Sector;
};

}  // namespace

// Throws std::invalid_argument for values the planning arithmetic cannot take, such as zero
// materials, which would become a modulus of zero.
void CheckOptions(const TWorldOptions& options) {
    if (options.MaxVertices < MinSectorVertices || options.MaxVertices > MaxSectorVertices)
        throw std::invalid_argument("max vertices must lie between " + std::to_string(MinSectorVertices) +
                                    " and " + std::to_string(MaxSectorVertices));
    if (options.Materials < 1 || options.Materials > MaxWorldMaterials)
        throw std::invalid_argument("materials must lie between 1 and " + std::to_string(MaxWorldMaterials));
    if (options.MaterialsPerSector < 1)
        throw std::invalid_argument("materials per sector must be at least 1");
    // TargetBytes matters only when no sector count is given, so it is not checked otherwise.
    if (options.Sectors == 0 && options.TargetBytes > MaxWorldBytes)
        throw std::invalid_argument("a world is at most " + std::to_string(MaxWorldBytes) + " bytes long");
}

// Leaves every fifth material, 4, 9, 14 and so on, plain.
bool MaterialHasTexture(std::uint32_t material) { return material % 5 != 4; }

std::vector<TMaterialSpec> WorldMaterials(std::uint32_t count, bool everyTextured, bool pluginData,
                                          bool tinted) {
    static constexpr std::array<const char*, 12> Words{"asphalt", "brick", "concrete", "grass",
                                                       "metal",   "rail",  "roof",     "sand",
                                                       "tile",    "wood",  "dirt",     "ramp"};
    std::vector<TMaterialSpec> materials(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        TMaterialSpec& m = materials[k];
        // Greys from 192 to 255. As 37 is odd, the first 64 materials all differ: 0, 1 and 2 get
        // 255, 218 and 245.
        const auto shade = static_cast<std::uint8_t>(255 - (k * 37) % 64);
        m.Colour = {shade, shade, shade, 255};
        if (tinted) {
            // Six hues at full and half strength in turn.
            static constexpr std::array<std::array<std::uint8_t, 3>, 6> Hues{{{230, 70, 60},
                                                                              {70, 190, 80},
                                                                              {70, 110, 230},
                                                                              {230, 200, 60},
                                                                              {190, 80, 200},
                                                                              {60, 200, 210}}};
            const auto& hue = Hues[k % Hues.size()];
            // Materials 0 to 5 take the full hues, 6 to 11 the dim ones, then it repeats. Dimming
            // 230 gives 230 / 2 + 40 = 155.
            const bool dim = (k / Hues.size()) % 2 == 1;
            const auto channel = [&](int c) {
                return static_cast<std::uint8_t>(dim ? hue[c] / 2 + 40 : hue[c]);
            };
            // Materials 2, 9, 16 and so on are see-through; GenerateRooms picks its clear walls by
            // this alpha.
            m.Colour = {channel(0), channel(1), channel(2), static_cast<std::uint8_t>(k % 7 == 2 ? 96 : 255)};
        }
        m.PluginData = pluginData;
        // Colour and plugin flag are set before this point, as an untextured material needs them
        // too.
        if (!everyTextured && !MaterialHasTexture(k)) continue;
        // The number goes up after each round of the 12 words, so names do not repeat: material 0
        // is asphalt_00, 12 is asphalt_01 and 1200 is asphalt_100.
        std::string number = std::to_string(k / Words.size());
        if (number.size() < 2) number.insert(0, 1, '0');
        m.Texture = std::string(Words[k % Words.size()]) + "_" + number;
        if (k % 6 == 3) m.Mask = *m.Texture + "_a";  // some textures have an alpha mask
    }
    return materials;
}

// Matches triangles to meshes by corners, not by the material number in the triangle: one counts
// for a mesh when the mesh's indices contain all three corners. It therefore counts once for each
// textured mesh that holds them. Meshes with a material number out of range are passed over.
std::uint64_t CountFaceLines(std::span<const TTriangle> triangles, std::span<const TMesh> meshes,
                             std::span<const TMaterialSpec> materials) {
    std::uint64_t lines = 0;
    for (const TMesh& mesh : meshes) {
        if (mesh.Material < 0 || static_cast<std::size_t>(mesh.Material) >= materials.size()) continue;
        const auto& texture = materials[static_cast<std::size_t>(mesh.Material)].Texture;
        // The converter drops NUL bytes from names, so a name of NULs only is empty.
        if (!texture || std::all_of(texture->begin(), texture->end(), [](char c) { return c == '\0'; }))
            continue;
        // A sorted copy without duplicates lets each corner be found by binary search, leaving the
        // mesh's own index order alone.
        std::vector<std::int32_t> sorted(mesh.Indices);
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        auto holds = [&](std::int32_t corner) {
            return std::binary_search(sorted.begin(), sorted.end(), corner);
        };
        for (const TTriangle& t : triangles)
            if (holds(t.A) && holds(t.B) && holds(t.C)) ++lines;
    }
    return lines;
}

namespace {

// The result of planning: materials with their final names, where each sector's bytes begin and
// end, and the totals the World header needs before any sector is built.
struct TWorldPlan {
    std::vector<TMaterialSpec> Materials;
    std::vector<std::uint64_t> AtomicOffsets{0};  // running total of atomic section lengths
    std::uint64_t Vertices = 0, Triangles = 0, Bytes = 0;
    // The offsets start with a single 0, hence one fewer sector than entries.
    std::uint64_t Sectors() const { return AtomicOffsets.size() - 1; }
};

constexpr std::uint64_t WorldHeaderSize = 12;

// Plans every sector's length first: the World and each plane section state the length of
// everything inside them before it is written.
TWorldPlan PlanWorld(const TWorldOptions& options) {
    CheckOptions(options);
    TWorldPlan plan;
    plan.Materials = WorldMaterials(options.Materials, options.EveryMaterialTextured, options.PluginData,
                                    options.TintedMaterials);
    // Counts textured materials only, so untextured ones use up no name. The names given are
    // repeated when there are too few.
    std::size_t named = 0;
    for (TMaterialSpec& material : plan.Materials) {
        if (options.TextureNames.empty() || !material.Texture) continue;
        material.Texture = options.TextureNames[named++ % options.TextureNames.size()];
        // The mask was named after the texture just replaced, so it goes too.
        material.Mask.clear();
    }
    // Measured after the renaming, so that it is taken from the same materials GenerateWorld later
    // writes.
    const std::uint64_t prefix = WorldPrefixSize(plan.Materials, options.WorldStructBytes);
    const std::uint64_t extension = WorldExtensionSize(options.PluginData);
    if (options.Sectors != 0) {
        // Refuse a count that cannot fit before planning millions of sectors: none is smaller
        // than one grid cell in one mesh.
        const std::uint64_t smallest[] = {4};
        const std::uint64_t least =
            options.Sectors *
            (AtomicSectionSize(4, 2, smallest, options.Layout, options.Plugin129, options.PluginData) +
             PlaneSectionOverhead);
        if (least > MaxWorldBytes)
            throw std::invalid_argument("the world would exceed " + std::to_string(MaxWorldBytes) + " bytes");
        plan.AtomicOffsets.reserve(options.Sectors + 1ull);
    }
    // Runs at least once, so even a target of 0 bytes gives one sector. The count so far is also
    // the number of the sector being planned. With a byte target, it stops at the first total that
    // reaches it, so the world may run over by part of a sector.
    do {
        const TSectorPlan sector = PlanSector(options, plan.Sectors());
        plan.AtomicOffsets.push_back(plan.AtomicOffsets.back() + PlannedAtomicSize(options, sector));
        plan.Vertices += sector.Vertices();
        plan.Triangles += sector.Triangles();
        // Worked out afresh each round, as every sector after the first also brings one plane
        // section.
        plan.Bytes = WorldHeaderSize + prefix + plan.AtomicOffsets.back() +
                     (plan.Sectors() - 1) * PlaneSectionOverhead + extension;
        if (plan.Bytes > MaxWorldBytes)
            throw std::invalid_argument("the world would exceed " + std::to_string(MaxWorldBytes) + " bytes");
    } while (options.Sectors != 0 ? plan.Sectors() < options.Sectors : plan.Bytes < options.TargetBytes);
    return plan;
}

}  // namespace

// Runs the same planning as GenerateWorld without building geometry, and throws for the same
// options.
std::uint64_t PlannedWorldBytes(const TWorldOptions& options) { return PlanWorld(options).Bytes; }

TWorldSummary GenerateWorld(const TWorldOptions& options, const TByteSink& sink,
                            const TSectorObserver& onSector) {
    // Planning comes before the first call of the sink, so options it refuses leave nothing
    // written.
    TWorldPlan plan = PlanWorld(options);
    const std::uint64_t sectors = plan.Sectors();
    const std::uint64_t total = plan.Bytes;
    const std::vector<TMaterialSpec>& materials = plan.Materials;

    TWorldInfo info;
    // A lone sector has no plane section above it; the tree's root is then the atomic section
    // itself.
    info.RootIsAtomic = sectors == 1;
    info.Triangles = static_cast<std::uint32_t>(plan.Triangles);
    info.Vertices = static_cast<std::uint32_t>(plan.Vertices);
    info.PlaneSections = static_cast<std::uint32_t>(sectors - 1);
    info.AtomicSections = static_cast<std::uint32_t>(sectors);
    // Version 3.5 and later count the texture-coordinate sets in the flags as well.
    info.FormatFlags = WorldFormatFlags(options.Layout, options.Meshes, options.Stamp > 0xFFFF);
    info.StructBytes = options.WorldStructBytes;
    info.PluginData = options.PluginData;
    info.BoundsMax = {static_cast<float>(WorldHalfSide), static_cast<float>(HeightLarge + HeightSmall),
                      static_cast<float>(WorldHalfSide)};
    info.BoundsMin = {static_cast<float>(-WorldHalfSide), 0.0f, static_cast<float>(-WorldHalfSide)};

    // Moving the offsets out leaves plan.Sectors() unusable, which is why the count was taken
    // above. `materials` still refers into the plan, which lives until the function returns.
    TWorldWriter writer(options, sink, onSector, materials, std::move(plan.AtomicOffsets));
    TStreamBuilder& buffer = writer.Buffer;
    buffer.Stamp = options.Stamp;
    // The planned total includes this header, while the length stored in it does not.
    buffer.Header(ChunkWorld, static_cast<std::uint32_t>(total - WorldHeaderSize));
    WorldStruct(buffer, info);
    MaterialList(buffer, materials);
    writer.Emit(buffer.Data());
    writer.Sections(0, sectors, 0);
    buffer.Clear();
    WorldExtension(buffer, options.PluginData);
    writer.Emit(buffer.Data());
    if (writer.Summary.Bytes != total)
        throw std::logic_error("the world came out at another length than planned");

    TWorldSummary summary = writer.Summary;
    summary.Sectors = sectors;
    summary.TexCoords = summary.Vertices;
    summary.Materials = materials.size();
    summary.TexturedMaterials = static_cast<std::uint64_t>(
        std::count_if(materials.begin(), materials.end(),
                      [](const TMaterialSpec& m) { return m.Texture && !m.Texture->empty(); }));
    return summary;
}

// Sets the stamp, the World struct's size and the MaterialLast flag together and leaves the other
// options alone. Names must match exactly; an unknown one returns false with nothing changed.
bool ApplyRenderWareVersion(TWorldOptions& options, std::string_view version) {
    struct TVersion {
        std::string_view Name;
        std::uint32_t Stamp;
        std::uint32_t WorldStructBytes;
        bool MaterialLast;
    };
    static constexpr std::array<TVersion, 5> Versions{{{"game", DefaultVersion, 64, false},
                                                       {"3.1", Stamp31, 52, false},
                                                       {"3.5", Stamp35, 64, false},
                                                       {"3.6", Stamp36, 64, false},
                                                       {"3.7", Stamp37, 64, true}}};
    for (const TVersion& v : Versions) {
        if (v.Name != version) continue;
        options.Stamp = v.Stamp;
        options.WorldStructBytes = v.WorldStructBytes;
        options.Layout.MaterialLast = v.MaterialLast;
        return true;
    }
    return false;
}

// Reads decimal digits with an optional K, M or G in either case, in powers of 1024: "16k" gives
// 16384. Signs, spaces and fractions such as "1.5M" give nullopt.
std::optional<std::uint64_t> ParseByteSize(std::string_view text) {
    std::uint64_t multiplier = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
            case 'K':
                multiplier = 1ull << 10;
                break;
            case 'm':
            case 'M':
                multiplier = 1ull << 20;
                break;
            case 'g':
            case 'G':
                multiplier = 1ull << 30;
                break;
            default:
                break;
        }
        if (multiplier != 1) text.remove_suffix(1);
    }
    // Tested after the suffix is removed, so a bare "K" is refused as well. The limit of ten
    // digits also keeps the sum below from overflowing.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value * multiplier;  // below 10^10 * 2^30, so below 2^64
}

// Lays out a square of rooms, each a floor and its walls, as subdivided quads in a single atomic
// section of triangle lists. Floors have no ceiling above them.
TWorldSummary GenerateRooms(const TWorldOptions& options, const TByteSink& sink) {
    constexpr float Width = 400, Height = 160;
    constexpr int Cells = 4;  // quads along each side of a floor or wall, for the prelit shading
    // A count of 0 is taken as 1.
    const std::uint32_t side = std::max<std::uint32_t>(options.Rooms, 1);
    // Six a side makes 36 floors, 72 near walls and 12 outer ones: 120 quads of 25 vertices, or
    // 3000, well within 16-bit indices.
    if (side > 6) throw std::invalid_argument("rooms must lie between 1 and 6 a side");
    const std::vector<TMaterialSpec> materials =
        WorldMaterials(options.Materials, options.EveryMaterialTextured, false, options.TintedMaterials);
    // Split by alpha. Without tinting each material has alpha 255, so `clear` stays empty and all
    // the walls are solid.
    std::vector<std::uint32_t> solid, clear;
    for (std::uint32_t m = 0; m < materials.size(); ++m)
        (materials[m].Colour.A < 255 ? clear : solid).push_back(m);
    if (solid.empty()) solid = clear;
    TAtomicSpec atomic;
    TSectorSpec& s = atomic.Sector;
    // One mesh for each material, at the place of its number, so that a quad can append straight
    // to the mesh it needs.
    std::vector<TMesh> meshes(materials.size());
    for (std::uint32_t m = 0; m < materials.size(); ++m) meshes[m].Material = static_cast<std::int32_t>(m);
    // A quad from `corner` along `across` and `up`, subdivided; normals packed from `normal`.
    const auto quad = [&](TVec3 corner, TVec3 across, TVec3 up, TVec3 normal, std::uint32_t material,
                          std::uint8_t tint) {
        // Must be read before the quad pushes its vertices, as its indices count from here. Quads
        // share no vertices, so each keeps its own normals and shading along a common edge.
        const auto first = static_cast<std::uint16_t>(s.Positions.size());
        // Truncation is enough here: the normals passed in have only 0, 1 and -1 as components,
        // which become 0, 127 and -127.
        const auto pack = [](float v) {
            return static_cast<std::uint32_t>(static_cast<std::uint8_t>(static_cast<std::int8_t>(v * 127)));
        };
        for (int r = 0; r <= Cells; ++r)
            for (int c = 0; c <= Cells; ++c) {
                const float a = static_cast<float>(c) / Cells, b = static_cast<float>(r) / Cells;
                const TVec3 p{corner.X + across.X * a + up.X * b, corner.Y + across.Y * a + up.Y * b,
                              corner.Z + across.Z * a + up.Z * b};
                s.Positions.push_back(p);
                s.Normals.push_back(pack(normal.X) | pack(normal.Y) << 8 | pack(normal.Z) << 16);
                // Darker low down and in the corners, as a prelit room is.
                const float edge = std::min({a, 1 - a, b, 1 - b}) * 2;
                // `edge` is 0 on the border and 1 in the middle. A floor goes from 110 at its
                // border to 160 in the middle, and the middle of a wall gets 110 + 45 + 50 = 205.
                const auto shade =
                    static_cast<std::uint8_t>(std::min(255.0f, 110 + 90 * (p.Y / Height) + 50 * edge));
                s.Colours.push_back(
                    {shade, shade, static_cast<std::uint8_t>(std::max(0, shade - tint)), 255});
                // A wall runs along x or z with the other fixed, so their sum serves both
                // directions. A floor has constant height, so z is added to make its second
                // coordinate vary.
                s.TexCoords.push_back({(p.X + p.Z) / 128, (p.Y + (normal.Y != 0 ? p.Z : 0)) / 128});
            }
        for (int r = 0; r < Cells; ++r)
            for (int c = 0; c < Cells; ++c) {
                // Each row of a quad has Cells + 1 = 5 vertices, so at(1, 0) is first + 5.
                const auto at = [&](int rr, int cc) {
                    return static_cast<std::uint16_t>(first + rr * (Cells + 1) + cc);
                };
                const auto word = static_cast<std::uint16_t>(material);
                for (const TTriangle t : {TTriangle{word, at(r, c), at(r + 1, c), at(r, c + 1)},
                                          TTriangle{word, at(r + 1, c), at(r + 1, c + 1), at(r, c + 1)}}) {
                    s.Triangles.push_back(t);
                    meshes[material].Indices.insert(meshes[material].Indices.end(), {t.A, t.B, t.C});
                }
            }
    };
    std::uint32_t next = 0;
    const auto wallMaterial = [&](std::uint32_t room, int wall) {
        // At most one wall of a room is clear, the one numbered room % 4. Walls 2 and 3 are built
        // only at the far sides, so a room such as number 2 of a larger grid can have none.
        if (!clear.empty() && static_cast<std::uint32_t>(wall) == room % 4) return clear[room % clear.size()];
        // The counter runs on across rooms, so the order of the quad calls below decides which
        // wall gets which material.
        return solid[next++ % solid.size()];
    };
    // Centres the block on the origin: 3 rooms a side run from -600 to 600.
    const float origin = -Width * static_cast<float>(side) / 2;
    for (std::uint32_t row = 0; row < side; ++row)
        for (std::uint32_t column = 0; column < side; ++column) {
            const std::uint32_t room = row * side + column;
            const float x = origin + Width * static_cast<float>(column),
                        z = origin + Width * static_cast<float>(row);
            // Between 0 and 39, and taken from blue only, so that rooms differ slightly in colour.
            const auto tint = static_cast<std::uint8_t>(room * 9 % 40);
            quad({x, 0, z}, {0, 0, Width}, {Width, 0, 0}, {0, 1, 0}, solid[room % solid.size()], tint);
            // The wall towards -z and -x of every room, and the outer ones at the far sides.
            quad({x, 0, z}, {Width, 0, 0}, {0, Height, 0}, {0, 0, 1}, wallMaterial(room, 0), tint);
            // A room leaves its far walls to the next room, whose near walls stand in the same
            // place; building both would double them.
            quad({x, 0, z}, {0, 0, Width}, {0, Height, 0}, {1, 0, 0}, wallMaterial(room, 1), tint);
            if (row + 1 == side)
                quad({x, 0, z + Width}, {Width, 0, 0}, {0, Height, 0}, {0, 0, -1}, wallMaterial(room, 2),
                     tint);
            if (column + 1 == side)
                quad({x + Width, 0, z}, {0, 0, Width}, {0, Height, 0}, {-1, 0, 0}, wallMaterial(room, 3),
                     tint);
        }
    if (s.Positions.size() > 0xFFFF) throw std::invalid_argument("too many rooms for one sector");
    // Only now may unused meshes go, because until here a mesh's place in the vector was its
    // material number.
    std::erase_if(meshes, [](const TMesh& mesh) { return mesh.Indices.empty(); });
    atomic.Meshes = meshes;

    TWorldInfo info;
    info.Triangles = static_cast<std::uint32_t>(s.Triangles.size());
    info.Vertices = static_cast<std::uint32_t>(s.Positions.size());
    info.AtomicSections = 1;
    TLayout layout = options.Layout;
    // Forced off even when the chosen version sets it. The same copy of the layout goes to the
    // flags and to the section, so the two agree.
    layout.MaterialLast = false;
    info.FormatFlags = WorldFormatFlags(layout, TMeshKind::TriangleLists, options.Stamp > 0xFFFF);
    info.BoundsMax = {-origin, Height, -origin};
    info.BoundsMin = {origin, 0, origin};
    TStreamBuilder stream;
    stream.Stamp = options.Stamp;
    // The sector is written through a callback into a stream held in memory, so no lengths have to
    // be planned ahead as in GenerateWorld.
    World(stream, info, materials, [&](TStreamBuilder& b) { AtomicSection(b, atomic, layout); });
    const std::string bytes = stream.Str();
    sink(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));

    TWorldSummary summary;
    summary.Bytes = bytes.size();
    summary.Sectors = 1;
    summary.Vertices = s.Positions.size();
    summary.TexCoords = options.Layout.TexCoords ? s.Positions.size() : 0;
    summary.Triangles = s.Triangles.size();
    summary.Materials = materials.size();
    summary.TexturedMaterials = static_cast<std::uint64_t>(
        std::count_if(materials.begin(), materials.end(),
                      [](const TMaterialSpec& m) { return m.Texture && !m.Texture->empty(); }));
    summary.FaceLines = CountFaceLines(s.Triangles, atomic.Meshes, materials);
    return summary;
}

}  // namespace vantris::levelgen
