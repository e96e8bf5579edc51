// Small file helpers the unit tests share: a file's bytes, the names in a folder, a message
// matched against a pattern.
#pragma once

#include <dirent.h>
#include <regex.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The bytes of the file at path; none if it cannot be opened.
inline std::vector<uint8_t> fileBytes(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path, "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

// The names in a folder, sorted, "." and ".." left out: a temporary file left behind shows
// here. {"(no folder)"} if it cannot be read.
inline std::vector<std::string> namesIn(const char* folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder);
    if (!dir) return {"(no folder)"};
    while (dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Whether message holds a match of pattern, a POSIX extended regular expression.
inline bool matchesMessage(const std::string& message, const std::string& pattern) {
    regex_t compiled;
    if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool found = regexec(&compiled, message.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return found;
}

// For a test's child process: files it writes may grow to bytes at most, and a write past
// that fails with EFBIG, SIGXFSZ being ignored as the programs ignore it.
inline void limitFileSize(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}
