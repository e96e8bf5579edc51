// Writing a whole file so that its name shows the old file or the new one, never a part.
#pragma once

#include <cstddef>
#include <string>

// Writes size bytes to a new temporary file in path's folder (".NAME.PID.N.tmp", mode 0666
// less the umask, as fopen makes it), checking every write, fsync and close, and only then
// renames it over path. Returns true once path is the new file. Otherwise returns false with
// the errno value in error: the temporary file is removed and path is as it was.
// Whatever is at path (a file, a symbolic link, even a dangling one, a FIFO) is replaced by
// the rename, never opened or written through; a directory at path fails (EISDIR).
bool writeFileAtomically(const char* path, const void* bytes, size_t size, int& error);

// The temporary name writeFileAtomically tries first (attempt 0) and then, while names are
// taken, for each further attempt.
std::string atomicTemporaryPath(const char* path, int attempt);
