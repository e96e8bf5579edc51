#include "programs/benchcli/files/data_hashes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/data_file.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/files/sha256.h"
#include "programs/benchcli/measure/stop_signal.h"
#include "programs/benchcli/text/utf8.h"

namespace {
// A data file as its loader left it: the digest of what it read, and the file, open where
// the loader stopped (-1 until closed).
struct DataFileHash {
    Sha256 hash;
    int descriptor = -1;
};
}  // namespace

static std::map<std::string, DataFileHash> hashes;

static void opened(void*, const char* path) {
    DataFileHash& h = hashes[path];
    if (h.descriptor >= 0) close(h.descriptor);  // loaded again: the later reading counts
    h.descriptor = -1;
    sha256Start(h.hash);
}

static void readBytes(void*, const char* path, const char* bytes, size_t count) {
    sha256Add(hashes[path].hash, (const unsigned char*)bytes, count);
}

static void closed(void*, const char* path, int descriptor) { hashes[path].descriptor = descriptor; }

static const DataFileTap TAP = {nullptr, opened, readBytes, closed};

void startDataFileHashes() { setDataFileTap(&TAP); }

std::string dataFileSha256(const char* path) {
    auto found = hashes.find(path);
    if (found == hashes.end() || found->second.descriptor < 0) failure("%s was not loaded", printable(path).c_str());
    DataFileHash& h = found->second;
    unsigned char buffer[65536];
    // The rest of the file may be long (a large tail after the model): a signal ends the
    // reading within one buffer.
    while (!stopSignal()) {
        ssize_t n = read(h.descriptor, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure("cannot read %s: %s", printable(path).c_str(), strerror(errno));
        sha256Add(h.hash, buffer, (size_t)n);
    }
    close(h.descriptor);
    h.descriptor = -1;
    if (stopSignal()) return "";
    return sha256Finish(h.hash);
}
