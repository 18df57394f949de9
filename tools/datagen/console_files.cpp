// console_files.cpp -- console command files.
#include "datagen/console_files.h"

namespace datagen {

CommandFileWriter& CommandFileWriter::Line(std::string_view text)
{
    // The line ending is chosen by crlf_ at the time of the call, so CrLf affects only later
    // lines.
    text_ += text;
    text_ += crlf_ ? "\r\n" : "\n";
    lines_ += 1;
    return *this;
}

CommandFileWriter& CommandFileWriter::Comment(std::string_view text) { return Line("# " + std::string(text)); }

CommandFileWriter& CommandFileWriter::Blank() { return Line(""); }

CommandFileWriter& CommandFileWriter::Define(int32_t n, std::string_view text)
{
    return Line("define " + std::to_string(n) + " \"" + std::string(text) + "\"");
}

CommandFileWriter& CommandFileWriter::Read(std::string_view path) { return Line("read \"" + std::string(path) + "\""); }

// Statements already at or beyond `length` characters are written unchanged.
CommandFileWriter& CommandFileWriter::LongLine(std::string_view statement, size_t length)
{
    std::string line(statement);
    if (line.size() < length) {
        line.append(length - line.size(), ' ');
    }
    return Line(line);
}

CommandFileWriter& CommandFileWriter::CrLf(bool on)
{
    crlf_ = on;
    return *this;
}

namespace {
constexpr int32_t RULES_LINE = 10;
} // namespace

CommandFileWriter DemoCommandFile()
{
    CommandFileWriter w;
    w.Comment("demo.cfg: bindings, variables and a macro for the sample run")
        .Line("bind f-key fire; bind g-key jump   # two statements on a line")
        .Line("unbind h-key")
        .Line("set turnspeed 70")
        .Line("set fov 60")
        .Line("set autoswitch off")
        .Define(1, "the demo macro ran")
        .Line("activate joystick 0")
        .Blank();
    // A command file cannot ask for the multiplayer rules: the output file reports it.
    w.Line("rules");
    return w;
}

int32_t DemoCommandFileRulesLine() { return RULES_LINE; }

} // namespace datagen
