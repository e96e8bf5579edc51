// Guarding the standard streams and writes before a program opens anything.
#pragma once

// Called first by every program, so that nothing written can go astray or end the program. A
// standard stream that was closed is opened again on /dev/null, read-only: a write to it fails
// (and is reported) instead of going into whatever file or socket would take its number (the
// display's connection, a results file the program opens later). SIGPIPE and SIGXFSZ are
// ignored: a reader of stdout that has gone away, or a file-size limit, makes the write fail
// (EPIPE, EFBIG) instead of killing the program half-way.
void protectOutput();
