#pragma once
// The main window: choose a level, set the switches and the texture extension, convert.
#include <string>

#include <QString>
#include <QWidget>

#include "WindowPlatform.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TMainWindow : public QWidget {
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* parent = nullptr);

    QPushButton* ChooseSourceButton;
    QPushButton* ConvertButton;
    vantris::ui::TOpenDialog* OpenDialog;
    vantris::ui::TSaveDialog* SaveDialog;
    QLineEdit* SourceBox;
    QPushButton* AboutButton;
    QCheckBox* NormalsBox;
    QCheckBox* ExtraUVBox;
    QCheckBox* SplitBox;
    QCheckBox* SmoothingBox;
    QProgressBar* Progress;
    QComboBox* ExtensionBox;

    // "Save OBJ file": asks for the target and converts the chosen level into it.
    void Convert();
    // "Open BSP file": asks for the level to convert.
    void ChooseSource();
    // "About...": who made the program.
    void ShowAbout();

private:
    // The box after a run whose model holds less than its level; none for an empty warning.
    static void ShowShortfall(const std::string& warning);

    // Empty until a source is chosen; kept across conversions.
    QString SourcePath;
};
