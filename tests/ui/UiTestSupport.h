#pragma once
// A scripted user for the window's modal dialogs and boxes, and small level streams to convert.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include "stream/ChunkTypes.h"
#include "StreamBuilder.h"
#include "WindowPlatform.h"

namespace vantris::uitest {

// What a file dialog looked like when it was opened.
struct TFileDialogSeen {
    QFileDialog::AcceptMode Mode;
    QFileDialog::FileMode FileMode;
    QStringList NameFilters;
    QString SelectedNameFilter;
    QString DefaultSuffix;
    bool ConfirmsOverwrite;
    QString WindowTitle;
    QStringList InitialSelection;
};

struct TMessageSeen {
    QString Caption;
    QString Text;
    QString Displayed;
    ui::TMessageIcon Icon;
    bool IconShown;
    int PushButtons;
    QString OkText;
    bool OkIsDefault;
};

// Answers every modal window of the layer in place of a user and keeps what each one showed.
class TScriptedUser : public ui::TModalSeam {
public:
    TScriptedUser() { ui::SetModalSeam(this); }
    ~TScriptedUser() override { ui::SetModalSeam(nullptr); }
    TScriptedUser(const TScriptedUser&) = delete;
    TScriptedUser& operator=(const TScriptedUser&) = delete;

    // Answers for the coming file dialogs, in order: a path, or nothing for Cancel. A dialog
    // without an answer is cancelled.
    std::deque<std::optional<QString>> FileAnswers;
    std::vector<TFileDialogSeen> FileDialogs;
    std::vector<TMessageSeen> Messages;
    // Runs while a box is up, before it is closed.
    std::function<void(const TMessageSeen&)> WhileBoxIsUp;

    std::optional<QString> AnswerFileDialog(QFileDialog& dialog) override {
        FileDialogs.push_back({dialog.acceptMode(), dialog.fileMode(), dialog.nameFilters(),
                               dialog.selectedNameFilter(), dialog.defaultSuffix(),
                               !dialog.testOption(QFileDialog::DontConfirmOverwrite), dialog.windowTitle(),
                               dialog.selectedFiles()});
        if (FileAnswers.empty()) return std::nullopt;
        const bool cancelled = !FileAnswers.front().has_value();
        const QString chosen = FileAnswers.front().value_or(QString());
        FileAnswers.pop_front();
        if (cancelled) return std::nullopt;
        return chosen;
    }

    void AnswerMessageBox(ui::TMessageBox& box) override {
        const auto pushButtons = static_cast<int>(box.findChildren<QPushButton*>().size());
        const TMessageSeen seen{box.windowTitle(),
                                box.Text(),
                                box.TextLabel()->text(),
                                box.Icon(),
                                !box.IconLabel()->isHidden() && !box.IconLabel()->pixmap().isNull(),
                                pushButtons,
                                box.OkButton()->text(),
                                box.OkButton()->isDefault()};
        Messages.push_back(seen);
        if (WhileBoxIsUp) WhileBoxIsUp(seen);
    }

    QStringList MessageTexts() const {
        QStringList texts;
        for (const TMessageSeen& message : Messages) texts << message.Text;
        return texts;
    }
};

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline bool WriteAll(const QString& path, const std::string& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// Small pieces of a level stream, laid out as the game's files lay them out.
namespace fixture {

using levelgen::TStreamBuilder;

// String chunk with `text` NUL-terminated and padded to a multiple of 4 bytes.
inline void PaddedString(TStreamBuilder& builder, const std::string& text) {
    builder.Chunk(ChunkString, [&text](TStreamBuilder& body) {
        body.Text(text);
        body.Zeros(4 - text.size() % 4);
    });
}

// Material {Struct, Texture {Struct, String name, String mask, Extension}, Extension}.
inline void TexturedMaterial(TStreamBuilder& builder, const std::string& textureName) {
    builder.Chunk(ChunkMaterial, [&textureName](TStreamBuilder& material) {
        material.Chunk(ChunkStruct, [](TStreamBuilder& body) { body.Zeros(28); });
        material.Chunk(ChunkTexture, [&textureName](TStreamBuilder& texture) {
            texture.Chunk(ChunkStruct, [](TStreamBuilder& body) { body.Zeros(4); });
            fixture::PaddedString(texture, textureName);
            fixture::PaddedString(texture, "");
            texture.Chunk(ChunkExtension);
        });
        material.Chunk(ChunkExtension);
    });
}

// A leaf chunk of `bytes` zero bytes: it moves the progress without writing anything.
inline void Filler(TStreamBuilder& builder, std::size_t bytes) {
    builder.Chunk(ChunkCollisionPlg, [bytes](TStreamBuilder& body) { body.Zeros(bytes); });
}

struct TLayout {
    bool Normals = false;
    bool ExtraUV = false;
};

// Atomic Section {Struct of one triangle over three vertices, Extension {Bin Mesh of material 0}}.
inline void TriangleSector(TStreamBuilder& builder, TLayout layout, float offset) {
    builder.Chunk(ChunkAtomicSection, [layout, offset](TStreamBuilder& atomic) {
        atomic.Chunk(ChunkStruct, [layout, offset](TStreamBuilder& body) {
            constexpr int Vertices = 3;
            body.Int32(0).Int32(1).Int32(Vertices).Zeros(32);
            const float positions[Vertices][3] = {{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 1, 0.5f}};
            for (const auto& position : positions)
                body.Float(position[0]).Float(position[1]).Float(position[2]);
            if (layout.Normals) body.Zeros(4 * Vertices);
            body.Zeros(4 * Vertices);  // colours
            const float coordinates[Vertices][2] = {{0, 0}, {1, 0.25f}, {0.5f, 0.75f}};
            for (const auto& uv : coordinates) body.Float(uv[0]).Float(uv[1]);
            if (layout.ExtraUV) body.Zeros(8 * Vertices);
            body.Word(0).Word(0).Word(1).Word(2);
        });
        atomic.Chunk(ChunkExtension, [](TStreamBuilder& extension) {
            extension.Chunk(ChunkBinMesh, [](TStreamBuilder& body) {
                body.Int32(0).Int32(1).Int32(3);
                body.Int32(3).Int32(0).Int32(0).Int32(1).Int32(2);
            });
        });
    });
}

// World {Struct, Material List {Struct, textured materials}, sections, Extension}.
inline std::string World(const std::vector<std::string>& textures, const TStreamBuilder::TBody& sections) {
    TStreamBuilder builder;
    builder.Chunk(ChunkWorld, [&](TStreamBuilder& world) {
        world.Chunk(ChunkStruct, [](TStreamBuilder& body) { body.Zeros(64); });
        world.Chunk(ChunkMaterialList, [&textures](TStreamBuilder& list) {
            list.Chunk(ChunkStruct, [&textures](TStreamBuilder& body) {
                body.Int32(static_cast<std::int32_t>(textures.size()));
                for (std::size_t i = 0; i < textures.size(); ++i) body.Int32(-1);
            });
            for (const std::string& texture : textures) TexturedMaterial(list, texture);
        });
        if (sections) sections(world);
        world.Chunk(ChunkExtension);
    });
    return builder.Str();
}

}  // namespace fixture

}  // namespace vantris::uitest
