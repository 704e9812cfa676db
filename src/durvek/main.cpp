/*
 * Hands the command line to the run and returns its exit code.
 */
#include "durvek/conversion_run.h"

int main(int argc, char** argv) { return durvek::ConversionRun(argc, argv); }
