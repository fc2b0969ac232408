#include "app_globals.h"
#include "mainwindow.h"
#include "messagebox_prompt.h"
#include "zerodedrv.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The link's messages and questions become real message boxes; tests,
    // which never run main, keep the link's scripted default.
    MessageBoxPrompt prompt;
    ZerodeDrv.Prompt = &prompt;
    int exitCode = 0;
    {
        MainWindow window;
        window.show();
        exitCode = app.exec();
    }
    ZerodeDrv.Prompt = nullptr;
    return exitCode;
}
