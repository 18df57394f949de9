// report.h -- one line of a module's report: formatted, then handed to the handler a test
// installed, or written to stderr.
#pragma once

#include <cstdarg>

using ReportHandler = void (*)(const char* text);

// Formats the line (cut at 511 characters) and hands it to handler, or to stderr when null.
void ReportLine(ReportHandler handler, const char* format, va_list args);
