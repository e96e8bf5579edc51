// The device readers' tests read beneath a root folder of their own: one of the fake trees of
// tests/device_trees, or a fresh folder a test writes the kernel's files into.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "programs/benchcli/device/sys_files.h"
#include "temporary_directory.h"

// The checked-in tree NAME (tests/device_trees/NAME).
inline std::string deviceTree(const std::string& name) {
    return std::string(BENCH_SOURCE_DIR) + "/tests/device_trees/" + name;
}

// Reads beneath the tree NAME while the object lives, then beneath the machine's own root.
class TreeRoot {
public:
    explicit TreeRoot(const std::string& name) { useDeviceRoot(deviceTree(name)); }
    ~TreeRoot() { useDeviceRoot(""); }
};

// A fresh, empty root folder, read beneath while the object lives; files, links and pipes are
// written into it by their absolute paths ("/sys/...").
class FakeRoot {
public:
    FakeRoot() : folder_("bench565-device") { useDeviceRoot(folder_.path().string()); }
    ~FakeRoot() { useDeviceRoot(""); }
    bool ready() const { return folder_.entered(); }
    std::string under(const std::string& path) const { return folder_.path().string() + path; }

    void write(const std::string& path, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(under(path)).parent_path());
        std::ofstream(under(path), std::ios::binary) << text;
    }
    void link(const std::string& path, const std::string& target) const {
        std::filesystem::create_directories(std::filesystem::path(under(path)).parent_path());
        std::filesystem::create_symlink(target, under(path));
    }
    void folder(const std::string& path) const { std::filesystem::create_directories(under(path)); }
    bool fifo(const std::string& path) const {
        std::filesystem::create_directories(std::filesystem::path(under(path)).parent_path());
        return mkfifo(under(path).c_str(), 0600) == 0;
    }
    // A copy of the tree NAME, to change a file or two of.
    void copyOf(const std::string& name) const {
        std::filesystem::copy(deviceTree(name), folder_.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    }

private:
    TemporaryDirectory folder_;
};
