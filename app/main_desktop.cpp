// Entry of the desktop program.
#include "app/start.h"

int main(int argc, char** argv) { return benchMain(argc, argv); }
