/*
 * Checks output names early and writes files in one step. The check functions refuse a bad name
 * before any work is done. Writing goes through a temporary file beside the target, which is
 * flushed and synced, then renamed over it. A failure on the way removes the temporary file and
 * leaves the old target as it was.
 */
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "cli.h"

bool isStandardOutput(const std::string& path) { return path == "-"; }

// "out.csv" gives ".", "/out.csv" gives "/" and "/tmp/out.csv" gives "/tmp".
static std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void checkOutputPath(const char* command, const char* option, const std::string& path, bool allowStandardOutput) {
    if (isStandardOutput(path)) {
        if (!allowStandardOutput) usageError(command, "%s cannot write to standard output", option);
        return;
    }
    if (path.empty() || path.back() == '/') usageError(command, "%s needs a file name", option);
    struct stat s;
    // A failing stat is no error here, since the file may not exist yet.
    if (stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
        usageError(command, "%s %s: is a directory", option, printable(path).c_str());
    std::string dir = directoryOf(path);
    if (stat(dir.c_str(), &s) != 0 || !S_ISDIR(s.st_mode))
        usageError(command, "%s %s: no directory %s", option, printable(path).c_str(), printable(dir).c_str());
    // The directory's permissions matter, not those of an existing file, because a new file is
    // created there and renamed over the old one.
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        usageError(command, "%s %s: cannot write in %s: %s", option, printable(path).c_str(),
                   printable(dir).c_str(), strerror(errno));
}

void checkExtension(const char* command, const char* option, const std::string& path, const char* extension) {
    if (path.empty() || isStandardOutput(path)) return;
    size_t n = strlen(extension);
    // The size must exceed the extension's, so a bare ".json" is refused.
    bool matches = path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
    if (!matches)
        usageError(command, "%s %s: writes only %s files; give a name ending in %s", option, printable(path).c_str(),
                   extension + 1, extension);
}

bool readWholeFile(const std::string& path, std::string& text) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    text.clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart. After an error the
    // text may hold the part read so far.
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

std::string temporaryPathFor(const std::string& path) {
    // For "/tmp/r.json" and process 42 this gives "/tmp/.r.json.42.tmp". Without a slash, rfind's
    // npos plus 1 wraps to 0 and the whole name is used.
    return directoryOf(path) + "/." + path.substr(path.rfind('/') + 1) + "." + std::to_string(getpid()) + ".tmp";
}

void renameIntoPlace(const std::string& temporary, const std::string& path) {
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, because remove may change errno.
        int error = errno;
        remove(temporary.c_str());
        failure("cannot write %s: %s", printable(path).c_str(), strerror(error));
    }
}

void writeWholeFile(const std::string& path, const std::string& text) {
    if (isStandardOutput(path)) {
        if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0)
            failure("cannot write to standard output: %s", strerror(errno));
        return;
    }
    std::string temporary = temporaryPathFor(path);
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file) failure("cannot write %s: %s", printable(path).c_str(), strerror(errno));
    bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
    // The call stands left of "&& ok" so that it runs even after an earlier step failed; the file
    // must be closed in any case.
    ok = fflush(file) == 0 && ok;
    // The contents are forced to disk before the rename makes them visible under the final name.
    ok = fsync(fileno(file)) == 0 && ok;
    int error = errno;
    ok = fclose(file) == 0 && ok;
    if (!ok) {
        remove(temporary.c_str());
        failure("cannot write %s: %s", printable(path).c_str(), strerror(error));
    }
    renameIntoPlace(temporary, path);
}
