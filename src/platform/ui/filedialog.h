// filedialog.h -- open and save file dialogs, answered by a policy: headless by default
// (cancelled), or a test's script.
#pragma once

#include <string>
#include <vector>

namespace plat {

struct Window;

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;              // "Open Configuration"
    std::string filter;             // a pattern such as "*.key"
    std::string defaultExtension;   // without the dot; may be empty
};

// Shows (records) the dialog. True with the chosen path in outPath, false when cancelled.
// Headless policy: cancelled, so nothing is read or written unattended.
bool FileDialog(Window* owner, const FileDialogRequest& request, std::string& outPath);

struct FileDialogRecord {
    Window* owner;
    FileDialogRequest request;
    bool chosen;
    std::string path;
};

// An answer of the script: a path, or cancel.
struct FileDialogAnswer {
    bool chosen;
    std::string path;
};

// Test hooks: every dialog is recorded; a script gives the next answers in order.
std::vector<FileDialogRecord> FileDialogLog();
void FileDialogClearLog();
void FileDialogScript(std::vector<FileDialogAnswer> answers);

} // namespace plat
