// The results of a headless run, and their JSON and CSV files.
#pragma once

#include <string>
#include <vector>

#include "programs/benchcli/measure/run_results.h"

// The JSON file's text.
std::string resultsJsonText(const RunResults& results);

// The CSV file's header line and one line per test.
std::string resultsCsvHeader();
std::string resultsCsvRows(const RunResults& results);

// A CSV field of text, quoted when it holds a comma, a quote or a line break. Text that a
// spreadsheet would take for a formula (a first character = + - @, a tab or a carriage
// return: a label "=1+1", the flags "-O3 ...") gets a leading apostrophe, as the report's
// CSV files have it. For every CSV file the command writes.
std::string csvField(const std::string& text);

// The run's cluster as a CSV cell, "1: CPUs 4-7, Cortex-A76, 408-2400 MHz", from its index and
// the clusters' texts; "all" for a run on every CPU.
std::string clusterCell(const RunDevice& device);

// Stops with status 2 when 'path' holds a CSV file whose header is not this one, or one that
// cannot be read: its rows could not be appended to. Only a regular file's rows are kept; a
// symlink, a FIFO or another kind of file at the name is replaced.
void checkCsvAppendable(const std::string& path);

// The same for any CSV file of the command ('header' its first line, with its line break), the
// messages naming 'command'.
void checkCsvAppendableTo(const char* command, const std::string& path, const std::string& header);

// 'rows' appended to the CSV file at 'path' (created with 'header' where there is none), under
// the lock on its folder; stops with status 1 when they cannot be.
void appendCsvRows(const std::string& path, const std::string& header, const std::string& rows);

// Writes the JSON file; the CSV file is created, or the rows appended to the existing ones.
void writeResultsJson(const std::string& path, const RunResults& results);
void writeResultsCsv(const std::string& path, const RunResults& results);

// Reads the text of a file written by writeResultsJson into 'results', checking every field
// it reads for its kind and range (a test given twice, an index out of range, a negative
// frame rate, a format version this command does not know, ...), after the rules for the file
// as a whole (a byte order mark skipped, the nesting counted, what is not JSON): those of
// formats/README.md, which the report follows too, word for word. Returns "" or the one
// message that names the file ('name', as printed) and the problem.
std::string parseResultsJson(const std::string& name, const std::string& text, RunResults& results);

// Reads a file written by writeResultsJson (a regular file, or a pipe); stops with status 1
// and the message if it cannot be read or is not one.
RunResults readResultsJson(const std::string& path);
