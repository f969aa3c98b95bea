#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "Conversion.h"
#include "ConversionFixture.h"
#include "reading/ReadingChoice.h"
#include "LevelGenerator.h"
#include "LevelWriter.h"
#include "StreamBuilder.h"
#include "reading/StructuredWalk.h"
#include "reading/WorldFormat.h"

namespace vantris {
namespace {

using levelgen::TStreamBuilder;
using testing::TScratchDirectory;

// The bytes go through a real file because SurveyLevel takes a path. The survey comes back by
// value, so a test can read it after the local directory object is gone.
TLevelSurvey Survey(const std::string& bytes, bool countFaces = false) {
    TScratchDirectory directory;
    testing::WriteWholeFile(directory / "s.bsp", bytes);
    TSurveyOptions options;
    options.CountFaces = countFaces;
    return SurveyLevel((directory / "s.bsp").string(), options);
}

TLevelSurvey Survey(const TStreamBuilder& stream, bool countFaces = false) {
    return Survey(stream.Str(), countFaces);
}

// Options made without a survey: the caller states the order of the triangle words, and nothing
// learned from the file reaches the conversion. Tests that want the survey's findings used take
// StructuredReadingOf instead.
TConversionOptions StructuredOptionsFor(bool materialLast) {
    TConversionOptions options;
    options.Reading = StructuredReading(materialLast);
    return options;
}

// A World of the given body, its Struct of `structBytes` holding `flags` where that size keeps them.
TStreamBuilder World(const std::function<void(TStreamBuilder&)>& body, std::uint32_t structBytes = 64,
                     std::int32_t flags = 0x0E, std::uint32_t stamp = levelgen::DefaultVersion) {
    TStreamBuilder stream;
    // Set before the first chunk is written, because the headers take their stamp from the builder
    // and not from an argument.
    stream.Stamp = stamp;
    stream.Chunk(ChunkWorld, [&](TStreamBuilder& w) {
        levelgen::TWorldInfo info;
        info.FormatFlags = flags;
        info.StructBytes = structBytes;
        // The Struct comes before whatever the body adds. With the default 64 bytes the body
        // starts at byte 12 + 12 + 64 = 88 (World header, Struct header, Struct), the offset that
        // many expected messages below contain.
        levelgen::WorldStruct(w, info);
        // Callers may pass {} for a World with nothing but its Struct. Calling an empty
        // std::function would throw std::bad_function_call.
        if (body) body(w);
    });
    return stream;
}

// An Atomic Section whose sector Struct has the given counts and Size; zeros after the counts.
void Sector(TStreamBuilder& stream, std::uint32_t size, std::int32_t vertices, std::int32_t triangles) {
    stream.Chunk(ChunkAtomicSection, [&](TStreamBuilder& a) {
        // The triangle count stands before the vertex count in the stream, the reverse of this
        // function's parameters. The three counts take 12 bytes whatever size says, so size must
        // be at least 12 for the chunk to hold what its header states.
        a.Header(ChunkStruct, size).Int32(0).Int32(triangles).Int32(vertices);
        if (size > 12) a.Zeros(size - 12);
    });
}

// Without a texture name the result is an untextured material, which still becomes a Material
// chunk and fills one of the list's own entries.
levelgen::TMaterialSpec MaterialNamed(std::optional<std::string> texture, bool pluginData = false) {
    levelgen::TMaterialSpec material;
    material.Texture = std::move(texture);
    material.PluginData = pluginData;
    return material;
}

// One bit for each layout, so a set of fitting layouts is the sum of its bits. In this order a
// vertex takes 24, 28, 32 and 36 bytes.
constexpr TLayoutSet Plain = 1, Normals = 2, ExtraUV = 4, Both = 8;

// A layout fits only if 44 fixed bytes, the vertices at its length and 8 bytes for each triangle
// add up to Size exactly. Three plain vertices and one triangle make 44 + 72 + 8 = 124; the row
// with 125 fits nothing.
TEST(LevelSurveyTest, SectorFitsTheLayoutsWhoseReadingConsumesItsSize) {
    // With -1 triangles taken at face value, 44 + 24 - 8 would match one plain vertex, so that row
    // shows a negative count refused even where the sum agrees. Without vertices the size is not
    // checked at all, and even -3 triangles are accepted.
    const struct {
        std::uint32_t Size;
        std::int32_t Vertices, Triangles;
        TLayoutSet Fits;
    } cases[] = {
        {44 + 3 * 24 + 8, 3, 1, Plain},
        {44 + 3 * 28 + 8, 3, 1, Normals},
        {44 + 3 * 32 + 8, 3, 1, ExtraUV},
        {44 + 3 * 36 + 8, 3, 1, Both},
        {44 + 3 * 24 + 8 + 1, 3, 1, NoLayouts},
        {44 + 3 * 24, 3, 0, Plain},
        {0, 0, 5, EveryLayout},  // no vertices: the reader moves by Size
        {7, 0, -3, EveryLayout},
        {1000, -1, 0, NoLayouts},  // the reader refuses negative counts
        {44 + 24 - 8, 1, -1, NoLayouts},
        {0xFFFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, NoLayouts},  // no wrap makes large counts fit
    };
    for (const auto& c : cases)
        EXPECT_EQ(LayoutsFittingSector(c.Size, c.Vertices, c.Triangles), c.Fits)
            << c.Size << " " << c.Vertices << " " << c.Triangles;
}

// A packed stamp such as 0x1803FFFF gives 0x36003: its top byte 0x18 divided by 4 is the 6, the 03
// after it is the last digit, and the lower half 0xFFFF changes nothing.
TEST(LevelSurveyTest, VersionStampsGiveTheTriangleOrder) {
    const struct {
        std::uint32_t Stamp;
        std::uint32_t Version;
        // Empty where the version leaves the order open, as for 3.6 and for a stamp of 0. The
        // survey must then look at the triangles themselves or fall back on its default.
        std::optional<bool> MaterialLast;
    } cases[] = {
        {0x310, 0x31000, false},  // old stamps: the version shifted right by 8
        {0x0300, 0x30000, false},
        {0x1400FFFF, 0x35000, false},  // 3.5.0.0
        {0x1803FFFF, 0x36003, std::nullopt},
        {0x1C020001, 0x37002, true},  // 3.7.0.2
        {0x2000FFFF, 0x38000, std::nullopt},
        {0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionOfStamp(c.Stamp), c.Version) << std::hex << c.Stamp;
        EXPECT_EQ(MaterialLastForVersion(VersionOfStamp(c.Stamp)), c.MaterialLast) << std::hex << c.Stamp;
    }
}

TEST(LevelSurveyTest, FlagsNameTheLayoutAndASectorsSizeOverrulesThem) {
    // 0x12 is 0x10 for normals and 0x02 for positions; the colour bit 0x08 and the texture bits
    // 0x04 and 0x80 are clear. A vertex is therefore 12 bytes of position and 4 of normal, the 16
    // bytes used in the first size below.
    const TSectorLayout flagged = LayoutOfWorldFlags(0x12, 0x37002);  // normals, no colours, no UV
    EXPECT_EQ(flagged, (TSectorLayout{true, false, 0, false}));
    EXPECT_EQ(LayoutOfWorldFlags(0x8C, 0x31000), (TSectorLayout{false, true, 2, false}));
    // From 3.5 on, bits 16 to 23 count the texture sets; before, they mean nothing.
    EXPECT_EQ(LayoutOfWorldFlags(0x0003000C, 0x35000).TexCoordSets, 3u);
    // Of the same flags, 3.5 takes the count from the 03 in the third byte, while 3.1 sees only
    // bit 0x04, which means one set.
    EXPECT_EQ(LayoutOfWorldFlags(0x0003000C, 0x31000).TexCoordSets, 1u);

    // The flags in `flagged` predict 44 + 2 * 16 = 76 bytes for two vertices. In the row where the
    // size overrules them, Size is 100, so a vertex takes (100 - 44) / 2 = 28 bytes, the length of
    // the switched layout with normals, and that layout is used.
    const struct {
        const char* What;
        std::optional<TSectorLayout> Flags;
        std::uint32_t Size;
        std::int32_t Vertices, Triangles;
        std::optional<TSectorLayout> ReadAs;
        // There must be flags to disagree with: the negative row has none and so reports no
        // disagreement, though it yields no layout either. A sector without vertices cannot
        // contradict its flags, whatever its size, and keeps them.
        bool Disagrees;
    } cases[] = {
        {"flags fit", flagged, 44 + 2 * 16 + 8, 2, 1, flagged, false},
        // Normals without colours are as long as the game's plain layout: the flags tell them apart.
        {"flags tell 16-byte vertices", TSectorLayout{true, false, 1, false}, 44 + 2 * 24, 2, 0,
         TSectorLayout{true, false, 1, false}, false},
        {"size overrules", flagged, 44 + 2 * 28, 2, 0, SwitchedLayout(TVertexLayout::Normals), true},
        {"no flags", std::nullopt, 44 + 2 * 32, 2, 0, SwitchedLayout(TVertexLayout::ExtraUV), false},
        {"nothing fits", flagged, 45, 2, 0, std::nullopt, true},
        {"no vertices", flagged, 12, 0, 7, flagged, false},
        {"negative", std::nullopt, 44, -1, 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const TSectorFit fit = FitSector(c.Flags, c.Size, c.Vertices, c.Triangles);
        EXPECT_EQ(fit.Layout, c.ReadAs) << c.What;
        EXPECT_EQ(fit.DisagreesWithFlags, c.Disagrees) << c.What;
    }
}

TEST(LevelSurveyTest, WorldFlagsComeFromAStructOfAKnownSize) {
    const struct {
        std::uint32_t StructBytes;
        std::optional<std::int32_t> Flags;
        std::optional<std::uint64_t> FlagsAt;
    } cases[] = {{64, 0x9E, 12 + 12 + 36}, {52, 0x9E, 12 + 12 + 48}, {40, std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        const TLevelSurvey survey = Survey(World({}, c.StructBytes, 0x9E));
        EXPECT_EQ(survey.Contents.Damage, "") << c.StructBytes;
        EXPECT_EQ(survey.Contents.WorldStructSize, c.StructBytes);
        EXPECT_EQ(survey.Contents.WorldFlags, c.Flags) << c.StructBytes;
        EXPECT_EQ(survey.Contents.WorldFlagsOffset, c.FlagsAt) << c.StructBytes;
    }
}

// When several layouts fit every sector (none has vertices), the World's flags choose among them
// (normals 0x10, a second texture set 0x80), else plain comes first; none when none fits.
TEST(LevelSurveyTest, TheFlagsChooseAmongTheLayoutsThatFitEverySector) {
    const auto empty = [](TStreamBuilder& w) { Sector(w, 12, 0, 0); };
    const auto normals = [](TStreamBuilder& w) { Sector(w, 44 + 2 * 28, 2, 0); };
    const auto unfit = [](TStreamBuilder& w) { Sector(w, 45, 2, 0); };
    const struct {
        const char* What;
        std::function<void(TStreamBuilder&)> Body;
        std::uint32_t StructBytes;
        std::int32_t Flags;
        std::optional<TVertexLayout> Chosen;
    } cases[] = {
        {"plain flags", empty, 64, 0x0E, TVertexLayout::Plain},
        {"normals flags", empty, 64, 0x1E, TVertexLayout::Normals},
        {"extra-uv flags", empty, 64, 0x8E, TVertexLayout::ExtraUV},
        {"both flags", empty, 52, 0x9E, TVertexLayout::Both},
        {"flags not known", empty, 40, 0x9E, TVertexLayout::Plain},
        {"the sizes overrule the flags", normals, 64, 0x8E, TVertexLayout::Normals},
        {"none fits", unfit, 64, 0x1E, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseLayout(Survey(World(c.Body, c.StructBytes, c.Flags)).Layouts), c.Chosen) << c.What;
}

TEST(LevelSurveyTest, SectorsAreReadByFlagsOrSizeAndTheFirstDisagreementIsKept) {
    const TLevelSurvey survey = Survey(World(
        [](TStreamBuilder& w) {
            Sector(w, 44 + 2 * 24, 2, 0);  // 1: fits the flags (plain)
            Sector(w, 44 + 2 * 28, 2, 0);  // 2: normals by its size
            Sector(w, 12, 0, 0);           // 3: no vertices
            Sector(w, 44 + 2 * 36, 2, 0);  // 4: both by its size
            Sector(w, 50, 2, 0);           // 5: nothing
        },
        64, 0x0E));
    EXPECT_EQ(survey.Contents.Damage, "");
    EXPECT_EQ(survey.Contents.Sectors, 5u);
    EXPECT_EQ(survey.Contents.SectorsWithoutVertices, 1u);
    EXPECT_EQ(survey.Layouts.FlagDisagreements, 2u);  // sector 5 fits nothing at all
    ASSERT_TRUE(survey.Layouts.FirstFlagDisagreement);
    EXPECT_EQ(survey.Layouts.FirstFlagDisagreement->Number, 2);
    EXPECT_EQ(survey.Layouts.FirstFlagDisagreement->ReadAs, SwitchedLayout(TVertexLayout::Normals));
    EXPECT_TRUE(survey.Layouts.MixedLayouts);
    ASSERT_TRUE(survey.Layouts.FirstUnreadable);
    EXPECT_EQ(survey.Layouts.FirstUnreadable->Number, 5);
    EXPECT_EQ(StructuredFailure(survey).rfind("damaged: sector 5 at byte ", 0), 0u)
        << StructuredFailure(survey);
    // The window programs' layouts are still told apart for the switches.
    EXPECT_EQ(survey.Layouts.FittingLayouts, NoLayouts);
    ASSERT_TRUE(survey.Layouts.FirstMisfit[0]);
    EXPECT_EQ(survey.Layouts.FirstMisfit[0]->Number, 2);
}

// Materials 0 (grass) and 1 (none) of their own; 2 and 3 repeat them, 4 and 5 repeat the repeats.
TStreamBuilder RepeatingMaterialList() {
    return World([](TStreamBuilder& w) {
        w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) {
                // The first word is the number of entries, then comes one word for each: -1 for a
                // material of its own, otherwise the number of the entry it repeats. Entry 4 names
                // 2, which names 0, so it ends at grass; entry 5 goes through 3 to 1 and has no
                // texture. Two entries are -1, hence the two Material chunks below.
                s.Int32(6).Int32(-1).Int32(-1).Int32(0).Int32(1).Int32(2).Int32(3);
            });
            levelgen::Material(l, MaterialNamed("grass", true));
            levelgen::Material(l, MaterialNamed(std::nullopt));
        });
    });
}

// Each material's texture name as the survey gives it, "-" for none.
std::vector<std::string> SurveyedTextures(const TLevelSurvey& survey) {
    std::vector<std::string> names;
    for (const std::int32_t texture : survey.Contents.MaterialTextures)
        names.push_back(texture == MaterialNotRead ? "?"
                        : texture == MaterialUntextured
                            ? "-"
                            : survey.Contents.TextureNames[static_cast<std::size_t>(texture)]);
    return names;
}

// Each MTL entry's material and texture map, "-" for none, in the order written.
std::vector<std::string> MtlEntries(const std::string& mtl) {
    std::vector<std::string> entries;
    std::size_t at = 0;
    while ((at = mtl.find("newmtl ", at)) != std::string::npos) {
        const std::size_t end = mtl.find("\r\n", at);
        // "newmtl " and "map_Kd " are both 7 characters long, hence the 7 here and below. The
        // entry starts out as untextured and loses its "-" once a map is found.
        entries.push_back(mtl.substr(at + 7, end - at - 7) + ":-");
        const std::size_t next = mtl.find("newmtl ", end);
        const std::size_t map = mtl.find("map_Kd ", end);
        // A map belongs to this entry only if it comes before the next newmtl. In the last entry
        // next is npos, so a map found there counts; if there is no map either, both are npos and
        // the entry keeps its "-".
        if (map < next) {
            entries.back().pop_back();
            entries.back() += mtl.substr(map + 7, mtl.find("\r\n", map) - map - 7);
        }
        at = end;
    }
    return entries;
}

TEST(LevelSurveyTest, MaterialsAreNumberedByTheirListAndRepeatsTakeTheirTexture) {
    const TLevelSurvey survey = Survey(RepeatingMaterialList());
    EXPECT_EQ(survey.Contents.Damage, "");
    EXPECT_EQ(survey.Contents.ListedMaterials, 6);
    EXPECT_EQ(survey.Contents.Materials, 2);
    EXPECT_EQ(SurveyedTextures(survey), (std::vector<std::string>{"grass", "-", "grass", "-", "grass", "-"}));
    EXPECT_EQ(survey.Contents.TextureNames.size(), 1u);  // shared by its repeats, never copied
    EXPECT_EQ(survey.Contents.MaterialCounts.Textured, 3u);
    EXPECT_EQ(survey.Contents.MaterialCounts.Untextured, 3u);
    ASSERT_EQ(survey.Contents.PluginTypes.size(), 1u);  // the material's plugin data, skipped whole
    EXPECT_EQ(survey.Contents.PluginTypes[0].Type, levelgen::ChunkMaterialPluginData);
}

// The conversion writes the repeats where the list ends, a repeat of a repeat with the texture of
// the material they both repeat.
TEST(LevelSurveyTest, RepeatsOfRepeatsConvertWithTheirOriginalsTexture) {
    const testing::TConversionResult result =
        testing::Convert(RepeatingMaterialList().Str(), StructuredOptionsFor(false));
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(MtlEntries(result.Mtl),
              (std::vector<std::string>{"texture0:grass.png", "texture1:-", "texture2:grass.png",
                                        "texture3:-", "texture4:grass.png", "texture5:-"}));
}

// A list's entries of their own must each get a Material chunk, and no more come than it lists:
// the survey and the conversion refuse both, naming the list or the Material.
TEST(LevelSurveyTest, AListMustHaveAMaterialForEachEntryOfItsOwn) {
    const auto world = [](std::vector<std::int32_t> entries, int materials) {
        return World([=](TStreamBuilder& w) {
            w.Chunk(ChunkMaterialList, [=](TStreamBuilder& l) {
                l.Chunk(ChunkStruct, [&](TStreamBuilder& s) {
                    s.Int32(static_cast<std::int32_t>(entries.size()));
                    for (const std::int32_t entry : entries) s.Int32(entry);
                });
                for (int m = 0; m < materials; ++m) levelgen::Material(l, MaterialNamed("grass"));
            });
        });
    };
    const struct {
        std::vector<std::int32_t> Entries;
        int Materials;
        std::string Damage;  // its start; empty: none
    } cases[] = {
        {{-1, 0, -1, 2}, 2, ""},
        {{-1, 0, -1, 2},
         1,
         "damaged: the Material List at byte 88 lists 4 materials, but material 2 has no Material chunk"},
        {{-1, 0, 0},
         0,
         "damaged: the Material List at byte 88 lists 3 materials, but material 0 has no Material chunk"},
        {{-1, 0}, 2, "damaged: the Material at byte "},
    };
    for (const auto& c : cases) {
        const TStreamBuilder stream = world(c.Entries, c.Materials);
        const TLevelSurvey survey = Survey(stream);
        EXPECT_TRUE(survey.Contents.Damage.starts_with(c.Damage) &&
                    (c.Damage.empty() == survey.Contents.Damage.empty()))
            << survey.Contents.Damage;
        const testing::TConversionResult converted =
            testing::Convert(stream.Str(), StructuredOptionsFor(false));
        EXPECT_EQ(converted.Error.empty(), c.Damage.empty()) << converted.Error;
    }
}

// With the survey's reading, a repeat that no mesh uses gets no MTL entry (a list of millions of
// repeats would otherwise make an MTL 28 times its size); materials of their own and the repeats
// a mesh uses are written as before, and so is every entry without a survey.
TEST(LevelSurveyTest, RepeatsNoMeshUsesGetNoMtlEntryBySurvey) {
    const TStreamBuilder world = World([](TStreamBuilder& w) {
        w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) {
                s.Int32(6).Int32(-1).Int32(-1).Int32(0).Int32(1).Int32(2).Int32(3);
            });
            levelgen::Material(l, MaterialNamed("grass", true));
            levelgen::Material(l, MaterialNamed(std::nullopt));
        });
        levelgen::TAtomicSpec atomic;
        atomic.Sector.Positions.resize(4);
        atomic.Sector.Triangles = {{0, 0, 1, 2}, {4, 1, 2, 3}};
        atomic.Meshes = {{0, {0, 1, 2}}, {4, {1, 2, 3}}, {99, {0, 1, 3}}};
        levelgen::AtomicSection(w, atomic, {});
    });
    const TLevelSurvey survey = Survey(world);
    ASSERT_EQ(survey.Contents.Damage, "");
    TConversionOptions bySurvey;
    bySurvey.Reading = StructuredReadingOf(survey);
    const testing::TConversionResult surveyed = testing::Convert(world.Str(), bySurvey);
    EXPECT_EQ(surveyed.Error, "");
    EXPECT_EQ(MtlEntries(surveyed.Mtl),
              (std::vector<std::string>{"texture0:grass.png", "texture1:-", "texture4:grass.png"}));
    EXPECT_NE(surveyed.Obj.find("usemtl texture4\r\n"), std::string::npos);
    const testing::TConversionResult unsurveyed = testing::Convert(world.Str(), StructuredOptionsFor(false));
    EXPECT_EQ(MtlEntries(unsurveyed.Mtl),
              (std::vector<std::string>{"texture0:grass.png", "texture1:-", "texture2:grass.png",
                                        "texture3:-", "texture4:grass.png", "texture5:-"}));
    EXPECT_EQ(unsurveyed.Obj, surveyed.Obj);
}

// A stop asked for while thousands of repeats are written ends the run there, though the list is
// the World's last chunk and no chunk follows to be asked after.
TEST(LevelSurveyTest, AStopIsHonouredWithinALongListOfRepeats) {
    // Entry 0 is the only material of its own and entry i repeats entry i - 1, so the list is one
    // long chain. Its length changes the size of the Struct but not the number of chunks, and the
    // comparison of the two runs rests on that.
    const auto world = [](std::int32_t entries) {
        return World([entries](TStreamBuilder& w) {
                   w.Chunk(ChunkMaterialList, [entries](TStreamBuilder& l) {
                       l.Chunk(ChunkStruct, [entries](TStreamBuilder& s) {
                           s.Int32(entries).Int32(-1);
                           for (std::int32_t i = 1; i < entries; ++i) s.Int32(i - 1);
                       });
                       levelgen::Material(l, MaterialNamed("grass"));
                   });
               })
            .Str();
    };
    const auto convert = [](const std::string& bytes, int stopAtAsk, TRunOutcome& outcome) {
        TScratchDirectory directory;
        testing::WriteWholeFile(directory / "r.bsp", bytes);
        int asked = 0;
        TConversionHooks hooks;
        // The count is raised before it is compared and so starts at 1: a stopAtAsk of 0 never
        // matches, and the run goes to its end.
        hooks.StopRequested = [&] { return ++asked == stopAtAsk; };
        outcome = ConvertFile((directory / "r.bsp").string(), (directory / "o").string(),
                              StructuredOptionsFor(false), hooks);
        // Read after a stopped run too, so that the entries written up to the stop can be counted.
        const std::string mtl = testing::ReadWholeFile(directory / "o.obj.mtl");
        std::size_t entries = 0;
        for (std::size_t at = 0; (at = mtl.find("newmtl ", at)) != std::string::npos; ++at) ++entries;
        return std::pair(asked, entries);
    };
    TRunOutcome outcome{};
    // The same chunks with two entries: how often a stop is asked for after a chunk.
    const int chunkAsks = convert(world(2), 0, outcome).first;
    // The chunks account for chunkAsks questions at most, so one question more can only come from
    // within the repeats. The run must end on that answer without asking again, and with part of
    // the 20,000 entries still unwritten.
    const auto [asked, written] = convert(world(20000), chunkAsks + 1, outcome);
    EXPECT_EQ(outcome, TRunOutcome::Stopped);
    EXPECT_EQ(asked, chunkAsks + 1);
    EXPECT_LT(written, 20000u);
}

// A Material whose walk stopped at damage leaves the later entries unread, not untextured.
TEST(LevelSurveyTest, MaterialsAfterDamageAreNotRead) {
    const TLevelSurvey survey = Survey(World([](TStreamBuilder& w) {
        w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Int32(3).Int32(-1).Int32(-1).Int32(0); });
            levelgen::Material(l, MaterialNamed("grass", true));
        });
    }));
    EXPECT_NE(survey.Contents.Damage, "");
    EXPECT_EQ(SurveyedTextures(survey), (std::vector<std::string>{"grass", "?", "?"}));
}

// Each way a file can keep the structured reading from converting it whole, with its message:
// what was found and at which byte.
TEST(LevelSurveyTest, DamageIsNamedWithItsByte) {
    const TStreamBuilder sound = World([](TStreamBuilder& w) { Sector(w, 44 + 24, 1, 0); });
    const std::string whole = sound.Str();
    TStreamBuilder notWorld;
    notWorld.Header(ChunkAtomicSection, 0).Zeros(20);
    TStreamBuilder overrun = World([](TStreamBuilder& w) {
        w.Chunk(ChunkAtomicSection, [](TStreamBuilder& a) { a.Header(ChunkStruct, 500).Zeros(16); });
    });
    TStreamBuilder leftover = World([](TStreamBuilder& w) { w.Zeros(8); });
    TStreamBuilder binMesh = World([](TStreamBuilder& w) {
        w.Chunk(ChunkAtomicSection, [](TStreamBuilder& a) {
            a.Header(ChunkStruct, 12).Int32(0).Int32(0).Int32(0);
            a.Chunk(ChunkExtension, [](TStreamBuilder& e) {
                e.Chunk(ChunkBinMesh,
                        [](TStreamBuilder& b) { b.Int32(0).Int32(1).Int32(5).Int32(5).Int32(0).Int32(1); });
            });
        });
    });
    TStreamBuilder list = World([](TStreamBuilder& w) {
        w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Int32(3).Int32(-1); });
        });
    });
    TStreamBuilder noStruct = World([](TStreamBuilder& w) {
        w.Chunk(ChunkAtomicSection, [](TStreamBuilder& a) { a.Chunk(ChunkExtension); });
    });
    TStreamBuilder nativeFirst = World([](TStreamBuilder& w) {
        w.Chunk(ChunkAtomicSection, [](TStreamBuilder& a) { a.Chunk(ChunkTextureNative); });
    });
    TStreamBuilder nested;
    for (std::size_t i = 0; i <= MaxChunkDepth; ++i)
        nested.Header(i == 0 ? ChunkWorld : ChunkExtension,
                      12 * static_cast<std::uint32_t>(MaxChunkDepth - i) + 12);
    nested.Zeros(12);

    const struct {
        const char* What;
        std::string Bytes;
        std::string Message;
    } cases[] = {
        {"empty", "", "not a RenderWare world: the source holds no bytes"},
        {"shorter than a header", "abcde",
         "not a RenderWare world: the source holds only 5 bytes, fewer than one chunk header"},
        {"first chunk not a World", notWorld.Str(),
         "not a RenderWare world: the first chunk at byte 0 has type 0x9 (a World is 0xB)"},
        {"cut short", whole.substr(0, whole.size() - 10),
         "cut short: the World at byte 0 says it ends at byte " + std::to_string(whole.size()) +
             ", but the file ends at byte " + std::to_string(whole.size() - 10)},
        {"child past its parent", overrun.Str(),
         "damaged: the Struct at byte 100 says it ends at byte 612, past the end of the Atomic Section at "
         "byte 88 that holds it (byte 128)"},
        {"bytes too few for a header", leftover.Str(),
         "damaged: the World at byte 0 ends at byte 96, but its last 8 bytes, from byte 88, are too few for "
         "a chunk header"},
        {"Bin Mesh index count", binMesh.Str(),
         "damaged: the Bin Mesh at byte 136: mesh 1 lists 5 indices, more than the chunk holds"},
        {"Material List count", list.Str(),
         "damaged: the Struct at byte 100 lists 3 materials, but holds room for 1"},
        {"Atomic Section without Struct", noStruct.Str(),
         "damaged: the Atomic Section at byte 88 begins with a Extension instead of its sector Struct"},
        // A world's messages give a dictionary's types by their number.
        {"Atomic Section with a Texture Native", nativeFirst.Str(),
         "damaged: the Atomic Section at byte 88 begins with a chunk of type 0x15 instead of its sector "
         "Struct"},
        {"nested too deep", nested.Str(), "damaged: chunks nested more than 4096 deep at byte 49152"},
    };
    for (const auto& c : cases) EXPECT_EQ(Survey(c.Bytes).Contents.Damage, c.Message) << c.What;
    EXPECT_EQ(Survey(sound).Contents.Damage, "");
}

// The structured conversion walks with the survey's world tracker: where the tree itself is
// damaged (the Material List, a sector's place), it stops with the survey's own words.
TEST(LevelSurveyTest, TheStructuredConversionFindsTheSurveysDamageInItsWords) {
    const TStreamBuilder count = World([](TStreamBuilder& w) {
        w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Int32(3).Int32(-1); });
        });
    });
    const TStreamBuilder forward = World([](TStreamBuilder& w) {
        w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Int32(2).Int32(1).Int32(-1); });
        });
    });
    const TStreamBuilder missing = World([](TStreamBuilder& w) {
        w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Int32(2).Int32(-1).Int32(-1); });
            levelgen::Material(l, MaterialNamed("a"));
        });
    });
    const TStreamBuilder noStruct = World([](TStreamBuilder& w) {
        w.Chunk(ChunkAtomicSection, [](TStreamBuilder& a) { a.Chunk(ChunkExtension); });
    });
    const TStreamBuilder empty = World([](TStreamBuilder& w) { w.Chunk(ChunkAtomicSection); });
    for (const TStreamBuilder* world : {&count, &forward, &missing, &noStruct, &empty}) {
        const std::string damage = Survey(*world).Contents.Damage;
        ASSERT_FALSE(damage.empty());
        EXPECT_EQ(testing::Convert(world->Str(), StructuredOptionsFor(false)).Error, damage);
    }
}

// The one place that surveys a file, chooses its reading and refuses damage.
TEST(LevelSurveyTest, ChooseReadingKeepsSwitchesAndRefusesDamageOnlyToTheStructuredReading) {
    TScratchDirectory directory;
    const auto write = [&](const char* name, const TStreamBuilder& stream) {
        testing::WriteWholeFile(directory / name, stream.Str());
        return (directory / name).string();
    };
    const std::string damaged = write("damaged.bsp", World([](TStreamBuilder& w) { w.Zeros(8); }));
    const std::string sound37 =
        write("sound37.bsp",
              World([](TStreamBuilder& w) { Sector(w, 44 + 24, 1, 0); }, 64, 0x0E, levelgen::Stamp37));
    const std::string absent = (directory / "absent.bsp").string();
    const TReading switched = WindowReading(TVertexLayout::Normals, VantrisClassicLeafTypes);

    const TReadingChoice keptSwitches = ChooseReading(damaged, switched);
    EXPECT_FALSE(keptSwitches.Reading.Structured);
    EXPECT_EQ(keptSwitches.Reading.Layout(), TVertexLayout::Normals);
    EXPECT_EQ(keptSwitches.Reading.LeafTypes.data(), VantrisClassicLeafTypes.data());
    EXPECT_EQ(keptSwitches.Refusal, "") << "the window programs' reading has its own rules for damage";
    ASSERT_TRUE(keptSwitches.Survey);
    EXPECT_NE(keptSwitches.Survey->Contents.Damage, "");

    const TReadingChoice refused = ChooseReading(damaged, std::nullopt);
    EXPECT_TRUE(refused.Reading.Structured);
    ASSERT_TRUE(refused.Survey);
    EXPECT_EQ(refused.Refusal, refused.Survey->Contents.Damage);

    const TReadingChoice byVersion = ChooseReading(sound37, std::nullopt);
    EXPECT_EQ(byVersion.Refusal, "");
    EXPECT_TRUE(byVersion.Reading.Structured);
    EXPECT_TRUE(byVersion.Reading.MaterialLast) << "3.7 puts the material word last";

    const TReadingChoice unread = ChooseReading(absent, std::nullopt);
    EXPECT_FALSE(unread.Survey) << "left to the run, which fails with its own message";
    EXPECT_EQ(unread.Refusal, "");
    EXPECT_TRUE(unread.Reading.Structured);
}

TEST(LevelSurveyTest, TriangleOrderComesFromTheDataWhenTheVersionDoesNotTell) {
    // Two materials, one sector of 4 vertices; triangle words as given.
    const auto surveyOf = [](std::uint32_t stamp, std::vector<std::array<std::uint16_t, 4>> triangles) {
        return Survey(World(
            [&](TStreamBuilder& w) {
                w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
                    l.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Int32(2).Int32(-1).Int32(-1); });
                    levelgen::Material(l, MaterialNamed("a"));
                    levelgen::Material(l, MaterialNamed("b"));
                });
                w.Chunk(ChunkAtomicSection, [&](TStreamBuilder& a) {
                    a.Chunk(ChunkStruct, [&](TStreamBuilder& s) {
                        s.Int32(0).Int32(static_cast<std::int32_t>(triangles.size())).Int32(4).Zeros(32);
                        s.Zeros(4 * 24);
                        for (const auto& t : triangles) s.Word(t[0]).Word(t[1]).Word(t[2]).Word(t[3]);
                    });
                });
            },
            64, 0x0E, stamp));
    };
    const struct {
        const char* What;
        std::uint32_t Stamp;
        std::vector<std::array<std::uint16_t, 4>> Triangles;
        bool MaterialLast;
        TOrderSource Source;
    } cases[] = {
        {"3.6, material first", levelgen::Stamp36, {{1, 0, 2, 3}, {0, 3, 2, 1}}, false, TOrderSource::Data},
        {"3.6, material last", levelgen::Stamp36, {{0, 2, 3, 1}, {3, 2, 1, 0}}, true, TOrderSource::Data},
        {"3.6, both fit", levelgen::Stamp36, {{1, 0, 2, 1}}, false, TOrderSource::Default},
        {"3.6, neither fits", levelgen::Stamp36, {{7, 7, 7, 7}}, false, TOrderSource::Default},
        {"3.7 by its version", levelgen::Stamp37, {{1, 0, 2, 3}}, true, TOrderSource::Version},
    };
    for (const auto& c : cases) {
        const TLevelSurvey survey = surveyOf(c.Stamp, c.Triangles);
        EXPECT_EQ(survey.Contents.Damage, "") << c.What;
        EXPECT_EQ(survey.Layouts.MaterialLast, c.MaterialLast) << c.What;
        EXPECT_EQ(survey.Layouts.OrderSource, c.Source) << c.What;
    }
}

// The faces line's figures come from the survey's own walk (with switches) or from the counting
// walk of the structured conversion (without): both must tell each world alike.
TEST(LevelSurveyTest, FacesAreCountedByTheConversionsMembershipRule) {
    const auto twoMaterials = [](TStreamBuilder& w) {
        w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Int32(2).Int32(-1).Int32(-1); });
            levelgen::Material(l, MaterialNamed("a"));
            levelgen::Material(l, MaterialNamed(std::nullopt));
        });
    };
    const auto sector = [](TStreamBuilder& w, std::vector<levelgen::TTriangle> triangles,
                           std::vector<levelgen::TMesh> meshes) {
        levelgen::TAtomicSpec atomic;
        atomic.Sector.Positions.resize(7);
        atomic.Sector.Triangles = std::move(triangles);
        atomic.Meshes = std::move(meshes);
        levelgen::AtomicSection(w, atomic, {});
    };
    struct TCase {
        const char* What;
        std::function<void(TStreamBuilder&)> Body;
        std::uint64_t Once, Several, None;
    };
    const std::vector<TCase> cases = {
        {"one triangle in two meshes, one in a mesh of a material not listed, one of an untextured "
         "material (written by the structured reading)",
         [&](TStreamBuilder& w) {
             twoMaterials(w);
             sector(w, {{0, 0, 1, 2}, {0, 3, 4, 5}, {0, 4, 5, 6}},
                    {{0, {0, 1, 2}}, {1, {0, 1, 2}}, {9, {3, 4, 5}}, {1, {4, 5, 6}}});
         },
         1, 1, 1},
        {"copies of a triangle in as many meshes, and one more triangle",
         [&](TStreamBuilder& w) {
             twoMaterials(w);
             std::vector<levelgen::TTriangle> triangles(200, {0, 0, 1, 2});
             triangles.push_back({0, 1, 2, 3});
             std::vector<levelgen::TMesh> meshes(200, {0, {0, 1, 2}});
             meshes.push_back({1, {1, 2, 3}});
             sector(w, triangles, meshes);
         },
         1, 200, 0},
        {"a second sector without a Bin Mesh, and one without vertices between",
         [&](TStreamBuilder& w) {
             twoMaterials(w);
             sector(w, {{0, 0, 1, 2}}, {{0, {0, 1, 2}}});
             Sector(w, 44, 0, 0);
             sector(w, {{0, 0, 1, 2}, {0, 1, 2, 3}}, {});
         },
         1, 0, 2},
        {"the Material List after the sectors",
         [&](TStreamBuilder& w) {
             sector(w, {{0, 0, 1, 2}, {0, 1, 2, 3}}, {{0, {0, 1, 2, 3}}});
             twoMaterials(w);
         },
         0, 0, 2},
    };
    for (const TCase& c : cases) {
        TScratchDirectory directory;
        const std::string path = (directory / "w.bsp").string();
        testing::WriteWholeFile(path, World(c.Body).Str());
        TSurveyOptions options;
        options.CountFaces = true;
        const TLevelSurvey survey = SurveyLevel(path, options);
        EXPECT_EQ(survey.Contents.Damage, "") << c.What;
        ASSERT_TRUE(survey.Faces.Counted) << c.What;
        EXPECT_EQ(survey.Faces.WrittenOnce, c.Once) << c.What;
        EXPECT_EQ(survey.Faces.InSeveralMeshes, c.Several) << c.What;
        EXPECT_EQ(survey.Faces.NotWritten, c.None) << c.What;

        TConversionOptions conversion;
        conversion.Reading = StructuredReadingOf(survey);
        const TWrittenCounts counted = CountConversion(path, conversion);
        EXPECT_EQ(counted.TrianglesInOneMesh, c.Once) << c.What;
        EXPECT_EQ(counted.TrianglesInSeveralMeshes, c.Several) << c.What;
        EXPECT_EQ(counted.TrianglesInNoMesh, c.None) << c.What;
        EXPECT_EQ(counted.Triangles, c.Once + c.Several) << c.What;
    }
}

std::size_t FaceLines(const std::string& text) {
    std::size_t lines = 0;
    // The leading newline restricts the match to lines that begin with "f "; a face on the very
    // first line of the text would not be counted.
    for (std::size_t at = text.find("\nf "); at != std::string::npos; at = text.find("\nf ", at + 1)) ++lines;
    return lines;
}

// Copies of one triangle listed by as many meshes (a 560 KB world of 20,000 of each wrote 400
// million face lines): the structured reading writes each triangle once, under the first mesh
// that holds it, and the survey says so; the window programs' reading writes what the file lists.
TEST(LevelSurveyTest, ATriangleHeldByManyMeshesIsWrittenOnceUnderTheFirst) {
    constexpr std::uint16_t Copies = 300;
    const TStreamBuilder world = World([](TStreamBuilder& w) {
        w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Int32(2).Int32(-1).Int32(-1); });
            levelgen::Material(l, MaterialNamed("a"));
            levelgen::Material(l, MaterialNamed("b"));
        });
        levelgen::TAtomicSpec atomic;
        atomic.Sector.Positions.resize(4);
        atomic.Sector.Triangles.assign(Copies, {0, 0, 1, 2});
        atomic.Sector.Triangles.push_back({0, 1, 2, 3});
        // The first mesh of material 1, then material 0 and 1 by turns; the last mesh alone holds
        // the other triangle.
        for (std::uint16_t mesh = 0; mesh < Copies; ++mesh)
            atomic.Meshes.push_back({mesh % 2 == 0 ? 1 : 0, {2, 0, 1}});
        atomic.Meshes.push_back({0, {1, 2, 3}});
        levelgen::AtomicSection(w, atomic, {});
    });
    const TLevelSurvey survey = Survey(world, true);
    EXPECT_EQ(survey.Contents.Damage, "");
    ASSERT_TRUE(survey.Faces.Counted);
    EXPECT_EQ(survey.Faces.WrittenOnce, 1u);
    EXPECT_EQ(survey.Faces.InSeveralMeshes, std::uint64_t{Copies});
    EXPECT_EQ(survey.Faces.NotWritten, 0u);

    TRunSummary summary;
    TConversionHooks hooks;
    hooks.RunFinished = [&](const TRunSummary& run) { summary = run; };
    const testing::TConversionResult once = testing::Convert(world.Str(), StructuredOptionsFor(false), hooks);
    EXPECT_EQ(once.Error, "");
    EXPECT_EQ(FaceLines(once.Obj), Copies + 1u);
    EXPECT_EQ(summary.FaceLines, Copies + 1u);
    // Every copy under the first mesh's material; the meshes after it write none.
    const std::size_t first = once.Obj.find("usemtl texture1");
    const std::size_t second = once.Obj.find("usemtl ", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(FaceLines(once.Obj.substr(first, second - first)), std::size_t{Copies});
    EXPECT_EQ(FaceLines(once.Obj.substr(second)), 1u);

    TConversionOptions window;
    window.Reading = WindowReading(TVertexLayout::Plain);
    const testing::TConversionResult listed = testing::Convert(world.Str(), window);
    EXPECT_EQ(listed.Error, "");
    EXPECT_EQ(FaceLines(listed.Obj), std::size_t{Copies} * Copies + 1);
}

// The handles this process holds, as its own system counts them. Under Wine, /proc/self/fd is the
// Unix side of the Wine process, whose descriptors follow the load of other Wine processes, and
// GetProcessHandleCount answers 0; the system's handle table answers on Windows and under Wine.
std::size_t OpenHandles() {
#ifdef _WIN32
    struct THandleEntry {
        void* Object;
        ULONG_PTR ProcessId;
        ULONG_PTR Handle;
        ULONG Access;
        USHORT CreatorBackTrace;
        USHORT ObjectType;
        ULONG Attributes;
        ULONG Reserved;
    };
    struct THandleTable {
        ULONG_PTR Count;
        ULONG_PTR Reserved;
        THandleEntry Entries[1];
    };
    using TQuery = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    constexpr int SystemExtendedHandleInformation = 64;
    constexpr LONG InfoLengthMismatch = static_cast<LONG>(0xC0000004);
    const auto query = reinterpret_cast<TQuery>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) {
        ADD_FAILURE() << "no NtQuerySystemInformation";
        return 0;
    }
    std::vector<ULONG_PTR> buffer(1 << 14);
    LONG status;
    ULONG needed = 0;
    while ((status = query(SystemExtendedHandleInformation, buffer.data(),
                           static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR)), &needed)) ==
           InfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0) {
        ADD_FAILURE() << "the handle table was not read: status " << status;
        return 0;
    }
    const auto* table = reinterpret_cast<const THandleTable*>(buffer.data());
    const ULONG_PTR self = ::GetCurrentProcessId();
    std::size_t count = 0;
    for (ULONG_PTR i = 0; i < table->Count; ++i) count += table->Entries[i].ProcessId == self;
    return count;
#else
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
#endif
}

// Refusing a folder once left its descriptor open: a batch of folders ran out of descriptors.
TEST(LevelSurveyTest, AFolderIsRefusedWithoutKeepingItsDescriptor) {
    TScratchDirectory directory;
    const auto refuse = [&] {
        try {
            SurveyLevel(directory.Path().string());
            ADD_FAILURE() << "a folder was surveyed";
        } catch (const TRunError& error) {
            EXPECT_STREQ(error.what(), "File access denied");
        }
    };
    refuse();  // whatever the first refusal sets up once is not a leak
    const std::size_t before = OpenHandles();
    constexpr std::size_t Refusals = 200;
    for (std::size_t i = 0; i < Refusals; ++i) refuse();
    // A leak grows with the refusals; a handle the runtime opens meanwhile does not.
    EXPECT_LT(OpenHandles(), before + Refusals / 4);
}

TEST(LevelSurveyTest, MissingFileRaisesTheRunsError) {
    TScratchDirectory directory;
    try {
        // Called directly because the Survey helper would first create the file that has to be
        // absent.
        SurveyLevel((directory / "none.bsp").string());
        FAIL() << "no error";
    } catch (const TRunError& error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
}

// A Material List after the sectors: the conversion knows no material when it reads their meshes
// and writes no face; the count says so rather than promise every triangle.
TEST(LevelSurveyTest, FacesOfMeshesBeforeTheMaterialListAreNotWritten) {
    const TStreamBuilder world = World([](TStreamBuilder& w) {
        levelgen::TAtomicSpec atomic;
        atomic.Sector.Positions.resize(4);
        atomic.Sector.Triangles = {{0, 0, 1, 2}, {0, 1, 2, 3}};
        atomic.Meshes = {{0, {0, 1, 2, 1, 2, 3}}};
        levelgen::AtomicSection(w, atomic, {});
        w.Chunk(ChunkMaterialList, [](TStreamBuilder& l) {
            l.Chunk(ChunkStruct, [](TStreamBuilder& s) { s.Int32(1).Int32(-1); });
            levelgen::Material(l, MaterialNamed("a"));
        });
    });
    const TLevelSurvey survey = Survey(world, true);
    EXPECT_EQ(survey.Contents.Damage, "");
    ASSERT_TRUE(survey.Faces.Counted);
    EXPECT_EQ(survey.Faces.WrittenOnce, 0u);
    EXPECT_EQ(survey.Faces.NotWritten, 2u);
    const testing::TConversionResult result = testing::Convert(world.Str(), StructuredOptionsFor(false));
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(result.Obj.find("\nf "), std::string::npos) << result.Obj;
}

}  // namespace
}  // namespace vantris
