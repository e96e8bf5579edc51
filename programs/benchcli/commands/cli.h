// The companion command: headless timed runs, frame dumps, output verification, comparison,
// what the machine shows of its cores, clocks and heat.
// Each command reads its options and does its work; main picks one by its name.
#pragma once

int runCommand(int argc, char** argv);
int frameCommand(int argc, char** argv);
int verifyCommand(int argc, char** argv);
int compareCommand(int argc, char** argv);
int listCommand(int argc, char** argv);
int deviceCommand(int argc, char** argv);
int stressCommand(int argc, char** argv);
