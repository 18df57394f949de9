// report.cpp -- one line of a module's report, to its handler or to stderr.
#include "base/report.h"

#include <cstdio>

void ReportLine(ReportHandler handler, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (handler) {
        handler(text);
    } else {
        std::fputs(text, stderr);
        std::fputc('\n', stderr);
    }
}
