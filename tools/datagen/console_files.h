// console_files.h -- writers of console command files: statements, comments, blank lines,
// macros, over-long lines and READ lines, in the order they are added.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "datagen/writer.h"

namespace datagen {

class CommandFileWriter {
public:
    // A line as given (a line feed is added).
    CommandFileWriter& Line(std::string_view text);
    CommandFileWriter& Comment(std::string_view text);
    CommandFileWriter& Blank();
    // DEFINE n "text" (apostrophes in the text become double quotes when it is run).
    CommandFileWriter& Define(int32_t n, std::string_view text);
    CommandFileWriter& Read(std::string_view path);
    // A statement padded with blanks to `length` characters.
    CommandFileWriter& LongLine(std::string_view statement, size_t length);
    // Ends lines with CR LF from now on.
    CommandFileWriter& CrLf(bool on);
    // The 1-based number of the next line to be added.
    int32_t NextLineNumber() const { return lines_ + 1; }
    const std::string& Text() const { return text_; }
    Bytes Build() const { return BytesOf(text_); }

private:
    std::string text_;
    int32_t lines_ = 0;
    bool crlf_ = false;
};

// The sample tree's "demo.cfg": bindings, variables, a macro, the first joystick activated and a
// multiplayer-only line that a command file cannot run.
CommandFileWriter DemoCommandFile();
// The line of demo.cfg holding RULES.
int32_t DemoCommandFileRulesLine();

} // namespace datagen
