// Writing a whole file so that its name shows the old file or the new one, never a part.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

// Writes size bytes to a new temporary file in path's folder (".NAME.PID.N.tmp"), checking every
// write, fsync and close, and only then renames it over path. Returns true once path is the new
// file. Otherwise returns false with the errno value in error: the temporary file is removed and
// path is as it was.
//
// A regular file at path is replaced by one with its mode and, where this process may give it
// (fchown succeeds: root, or the same user and one of its groups), its owner and group; the
// temporary file has them before its first byte, so it never shows the bytes to more users than
// the old file did. A new file gets mode 0666 less the umask, as fopen makes it. Whatever else
// is at path (a symbolic link, even a dangling one, a FIFO) is replaced by the rename, never
// opened or written through, and the new file gets the mode of a new one; a directory at path
// fails (EISDIR).
//
// The asynchronous signals whose default is to end the process (atomicWriteHeldSignals) are
// held from before the temporary file is made until it is renamed or removed, then the caller's
// mask is restored: a signal sent meanwhile arrives once path is the new file or the old one,
// and no temporary file is left behind by it.
bool writeFileAtomically(const char* path, const void* bytes, size_t size, int& error);

// The temporary name writeFileAtomically tries first (attempt 0) and then, while names are
// taken, for each further attempt.
std::string atomicTemporaryPath(const char* path, int attempt);

// The signals writeFileAtomically holds while its temporary file exists: HUP, INT, QUIT, TERM,
// USR1, USR2, ALRM, PIPE, VTALRM, PROF, XCPU, XFSZ, IO, PWR, STKFLT and the real-time ones.
// Not the ones a fault raises at once (SEGV, BUS, FPE, ILL, TRAP, SYS, ABRT), nor KILL and STOP,
// which cannot be held.
void atomicWriteHeldSignals(sigset_t& signals);
