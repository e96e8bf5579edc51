// The phone framework's application object, which the handheld program lives inside.
// Building for the phone (BENCH_PHONE_FRAMEWORK) uses the framework's own header;
// elsewhere a small stand-in with the same constructor and destructor is used, so the
// handheld program builds and runs on any Linux machine.
#pragma once

#ifdef BENCH_PHONE_FRAMEWORK
#include BENCH_PHONE_FRAMEWORK_HEADER
#else

class QApplication {
public:
    enum Type { Tty = 0, GuiClient = 1, GuiServer = 2 };
};

class ZApplication {
public:
    ZApplication(int& argc, char** argv, QApplication::Type type);
    ~ZApplication();

    ZApplication(const ZApplication&) = delete;
    ZApplication& operator=(const ZApplication&) = delete;
};

#endif
