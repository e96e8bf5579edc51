// The kernel's files as the device readers see them: every path under /sys and /proc is read
// beneath one root folder, the machine's own ("") unless BENCH565_DEVICE_ROOT names another
// (a copy of a device's /sys and /proc, as the tests make). Small bounded readers that take a
// missing file, an empty one, an error code such as -22 or text where a number belongs as
// unknown, never as a figure.
#pragma once

#include <string>
#include <vector>

// The root folder: "" or BENCH565_DEVICE_ROOT, checked once (an absolute path to a folder, at
// most PATH_MAX bytes); a value that is not stops the program with a message and status 2.
const std::string& deviceRoot();

// 'path' (absolute, "/sys/...") beneath the root.
std::string devicePath(const std::string& path);

// The first line of the file at devicePath(path), without its line break and trailing blanks,
// valid UTF-8, at most 256 bytes read; "" when it cannot be read or is empty.
std::string sysText(const std::string& path);

// A whole number >= 0 from the first line (decimal); -1 when unknown.
long long sysNumber(const std::string& path);

// The names in the folder devicePath(path) that start with 'prefix' followed by a decimal
// number, as those numbers in increasing order ("thermal_zone" -> 0, 1, 2...); none where the
// folder is missing.
std::vector<int> numberedEntries(const std::string& path, const std::string& prefix);

// A CPU list as the kernel writes it: "0-3,6" or "4 5" (related_cpus); empty for text that is
// not one (and for the empty list). CPUs from 0 to 65535, each once, in increasing order.
std::vector<int> parseCpuList(const std::string& text);
