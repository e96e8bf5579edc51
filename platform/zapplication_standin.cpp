#include "platform/zapplication.h"

// The stand-in has no framework behind it: the benchmark runs entirely in SDL while the
// object exists, and the framework's event loop is never entered, so there is nothing to do.
ZApplication::ZApplication(int&, char**, QApplication::Type) {}
ZApplication::~ZApplication() {}
