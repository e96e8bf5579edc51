// The kernel's files as the device readers see them: every path under /sys and /proc is read
// beneath one root folder, the machine's own ("") unless BENCH565_DEVICE_ROOT names another
// (a copy of a device's /sys and /proc, as the tests make). Small bounded readers that take a
// missing file, an empty one, an error code such as -22 or text where a number belongs as
// unknown, never as a figure.
#pragma once

#include <string>
#include <vector>

// The root folder: "" or BENCH565_DEVICE_ROOT, checked once (an absolute path to a folder, at
// most PATH_MAX bytes); a value that is not stops the program with a message and status 2
// ("benchcli: BENCH565_DEVICE_ROOT: 'x' is not an absolute path"). An empty value is the
// machine's own root, like none; trailing slashes are dropped.
const std::string& deviceRoot();

// For the tests: read beneath 'root' from now on ("" for the machine's own), unchecked; not
// while another thread reads.
void useDeviceRoot(const std::string& root);

// 'path' (absolute, "/sys/...") beneath the root.
std::string devicePath(const std::string& path);

// The first line of the file at devicePath(path), without its line break and trailing blanks,
// valid UTF-8, at most 256 bytes read; "" when it cannot be read or is empty.
std::string sysText(const std::string& path);

// A whole number >= 0 from the first line (decimal, at most 18 digits, nothing else on the
// line); -1 when unknown.
long long sysNumber(const std::string& path);

// The same rule for a text already read: decimal digits only, at most 18; -1 otherwise.
long long wholeNumber(const std::string& text);

// The lines of the file at devicePath(path) (/proc/cpuinfo, /proc/stat, time_in_state), each
// without its line break, valid UTF-8, at most 'mostBytes' read (a line cut there left out);
// none when it cannot be read. Only regular files are read, never waited on.
std::vector<std::string> sysLines(const std::string& path, size_t mostBytes = 1 << 20);

// The names in the folder devicePath(path) (of files, folders and links alike), sorted; none
// where the folder is missing. At most 4096 of them.
std::vector<std::string> folderEntries(const std::string& path);

// The names in the folder devicePath(path) that start with 'prefix' followed by a decimal
// number, as those numbers in increasing order ("thermal_zone" -> 0, 1, 2...); none where the
// folder is missing. Numbers from 0 to 65535, each once.
std::vector<int> numberedEntries(const std::string& path, const std::string& prefix);

// A CPU list as the kernel writes it: "0-3,6" or "4 5" (related_cpus); empty for text that is
// not one (and for the empty list). CPUs from 0 to 65535, each once, in increasing order.
std::vector<int> parseCpuList(const std::string& text);
