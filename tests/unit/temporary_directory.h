// A fresh directory in the system's temporary folder, made the current directory while the
// object lives: tests that read and write files by name do so there and leave nothing behind.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <filesystem>
#include <string>
#include <system_error>

class TemporaryDirectory {
public:
    // Makes "<temporary folder>/<prefix>-XXXXXX" and enters it; entered() says whether that
    // worked.
    explicit TemporaryDirectory(const std::string& prefix) {
        std::error_code error;
        previous_ = std::filesystem::current_path(error);
        if (error) return;
        std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error) return;
        std::string pattern = (folder / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) return;
        path_ = pattern;
        std::filesystem::current_path(path_, error);
        entered_ = !error;
    }
    ~TemporaryDirectory() { leave(); }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    bool entered() const { return entered_; }
    const std::filesystem::path& path() const { return path_; }

    // Returns to the directory that was current before and removes this one with everything
    // in it. True if both worked; a second call does nothing and returns true.
    bool leave() {
        bool done = true;
        std::error_code error;
        if (entered_) {
            std::filesystem::current_path(previous_, error);
            done = !error;
            entered_ = false;
        }
        if (!path_.empty()) {
            // A folder a test made read-only would keep its entries from a user other than root.
            for (auto i = std::filesystem::recursive_directory_iterator(path_, error);
                 !error && i != std::filesystem::recursive_directory_iterator(); i.increment(error))
                if (i->is_directory(error) && !i->is_symlink(error))
                    std::filesystem::permissions(i->path(), std::filesystem::perms::owner_all,
                                                 std::filesystem::perm_options::add, error);
            std::filesystem::remove_all(path_, error);
            done = done && !error;
            path_.clear();
        }
        return done;
    }

private:
    std::filesystem::path previous_, path_;
    bool entered_ = false;
};
