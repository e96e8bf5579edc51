/*
 * Gives each test a scratch folder, runs the converter through the shell with both output streams
 * sent to files there, and reads those files back. A second run in the same folder overwrites the
 * first one's captured output.
 */
#include "converters/mesh_3do/tests/tool_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

static std::vector<std::string> scratchDirs;

static void removeScratchDirs() {
    for (const std::string& dir : scratchDirs) std::filesystem::remove_all(dir);
}

std::string makeScratchDir() {
    std::string pattern = "/tmp/mesh_to_3do_test.XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    // Registered only for the first folder, so the test is made before the push; one handler
    // removes them all at exit.
    if (scratchDirs.empty()) std::atexit(removeScratchDirs);
    scratchDirs.push_back(pattern);
    return pattern;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

static std::string quoted(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) {
        // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
        // escaped quote and reopens: a'b becomes 'a'\''b'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

ToolRun runTool(const std::string& dir, const std::initializer_list<std::string>& args) {
    std::string command = quoted(MESH_TO_3DO);
    for (const std::string& arg : args) {
        command += ' ';
        command += quoted(arg);
    }
    command += " >";
    command += quoted(dir + "/stdout.txt");
    command += " 2>";
    command += quoted(dir + "/stderr.txt");
    int raw = std::system(command.c_str());
    ToolRun run;
    // std::system returns a wait status, not the exit code, hence the unpacking.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readBytes(dir + "/stdout.txt");
    run.err = readBytes(dir + "/stderr.txt");
    return run;
}
