// The results of a stress run, and their JSON and CSV files (formats/stress_fields.tsv).
#pragma once

#include <string>

#include "programs/benchcli/measure/stress_results.h"

// The format's name ("bench565-stress") and the version written, from the table.
const char* stressFormatName();
int stressFormatVersion();

// The JSON file's text.
std::string stressJsonText(const StressResults& results);

// The CSV file's header line and one line per loop.
std::string stressCsvHeader();
std::string stressCsvRows(const StressResults& results);

// Writes the JSON file whole; the CSV file is created, or the rows appended to one of the same
// columns (as the run's).
void writeStressJson(const std::string& path, const StressResults& results);
void writeStressCsv(const std::string& path, const StressResults& results);

// Whether 'text' is a JSON object of the stress format (its "format" the stress format's name):
// what compare refuses as not a run's results.
bool isStressResultsText(const std::string& text);
