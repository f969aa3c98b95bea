#pragma once
// The main window: choose a level, set the switches and the texture extension, convert.
#include <QString>
#include <QWidget>

#include "WindowPlatform.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    QPushButton* Button1;
    QPushButton* Button2;
    vantris::ui::TOpenDialog* OpenDialog1;
    vantris::ui::TSaveDialog* SaveDialog1;
    QLineEdit* Edit1;
    QPushButton* Button3;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QProgressBar* ProgressBar1;
    QComboBox* cbb1;

    void Button2Click();
    void Button1Click();
    void Button3Click();

private:
    // Empty until a source is chosen; kept across conversions.
    QString SourcePath;
};
