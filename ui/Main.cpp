// Program start of Vantris and VantrisClassic: the application object, the main window, and the
// event loop until that window is closed.
#include <QApplication>

#include "ProgramIdentity.h"
#include "MainWindow.h"

int main(int argc, char* argv[]) {
    QApplication qtApplication(argc, argv);
    vantris::ui::TApplication& application = vantris::ui::Application();
    application.Initialize();
    application.SetTitle(QString::fromLatin1(vantris::ProgramTitle));
    TMainWindow window;
    return application.Run(window);
}
