// Entry of the handheld program: the run lives inside the phone framework's application object.
#include "app/start.h"
#include "platform/zapplication.h"

int main(int argc, char** argv) {
    int status;
    {
        // Type value 1: a GUI client of the phone's window server. The object outlives the
        // whole run: benchMain shuts SDL down before the object is destroyed.
        ZApplication application(argc, argv, (QApplication::Type)1);
        status = benchMain(argc, argv);
    }
    return status;
}
