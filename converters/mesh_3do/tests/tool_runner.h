// Runs the converter program in a scratch folder and reads back what it wrote.
#pragma once

#include <string>

struct ToolRun {
    int status = -1;  // exit status, or -1 if the program did not exit normally
    std::string out, err;
};

// A fresh empty folder for one test.
std::string makeScratchDir();
void writeText(const std::string& path, const std::string& text);
std::string readBytes(const std::string& path);
// Runs the converter with the arguments (each quoted for the shell).
ToolRun runTool(const std::string& dir, const std::initializer_list<std::string>& args);
