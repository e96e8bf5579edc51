/*
 * Picks the folder the data files are read from, and stops a command whose output would land on
 * one of them. dataFolder answers with a string where "" means the current directory, and
 * checkNotDataFile takes the same kind of string, reading "" as ".". Both look for the same two
 * names, and dataFileName drops a leading "./" before a folder goes in front.
 */
#include "programs/benchcli/files/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "effects/bunny.h"
#include "effects/palette_texture.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/text/utf8.h"

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) failure("cannot read the current directory: %s", strerror(errno));
    return std::string(cwd) + "/" + path;
}

// A data file's name without the "./" its reader opens it by.
static std::string dataFileName(const char* path) {
    std::string name = path;
    if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    return name;
}

// Whether the folder ("" for the current directory) holds one of the data files, by any kind
// of entry: one that cannot be used is reported by its reader.
static bool holdsDataFile(const std::string& folder) {
    for (const char* name : {PALETTE_TEXTURE_FILE, BUNNY_MODEL_PATH}) {
        std::string path = folder.empty() ? std::string(name) : folder + "/" + dataFileName(name);
        struct stat info;
        // lstat looks at the entry itself, so a symlink whose target is gone still counts here.
        if (lstat(path.c_str(), &info) == 0) return true;
    }
    return false;
}

std::string dataFolder(const std::string& given) {
    if (!given.empty()) return given;
    // One of the two files is enough to settle on a folder; the other is then not looked for in
    // the installed one.
    if (holdsDataFile("")) return "";
    if (holdsDataFile(BENCH_INSTALLED_DATA_DIR)) return BENCH_INSTALLED_DATA_DIR;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) failure("cannot read the current directory: %s", strerror(errno));
    failure("no data files (%s, %s) in the current directory (%s) nor in %s; give their folder "
            "with --data DIR",
            dataFileName(PALETTE_TEXTURE_FILE).c_str(), dataFileName(BUNNY_MODEL_PATH).c_str(),
            printable(cwd).c_str(), BENCH_INSTALLED_DATA_DIR);
}

void checkNotDataFile(const char* command, const char* option, const std::string& path, const std::string& dataDir) {
    for (const char* name : {PALETTE_TEXTURE_FILE, BUNNY_MODEL_PATH}) {
        // With dataDir empty and the command started in /work, this gives "/work/./" and the name;
        // sameFile compares folders by inode, so the extra "./" does no harm.
        std::string data = absolutePath((dataDir.empty() ? std::string(".") : dataDir) + "/" + dataFileName(name));
        if (sameFile(path, data))
            usageError(command, "%s %s is the data file %s; give another name", option, printable(path).c_str(),
                       printable(data).c_str());
    }
}
