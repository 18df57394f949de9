// temp_settings.h -- points the settings layer at a file of this process in the temporary folder
// while it lives, so that tests which start the game (it writes its settings back) leave no
// ulmar2.ini where they run.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/settingsfile.h"

class TempSettingsFile {
public:
    TempSettingsFile()
        : path_(std::filesystem::temp_directory_path() / ("ulmar-settings-" + std::to_string(::getpid()) + ".ini"))
    {
        std::error_code error;
        std::filesystem::remove(path_, error);
        SetSettingsFile(path_.string().c_str());
    }
    ~TempSettingsFile()
    {
        SetSettingsFile(nullptr);
        std::error_code error;
        std::filesystem::remove(path_, error);
    }
    TempSettingsFile(const TempSettingsFile&) = delete;
    TempSettingsFile& operator=(const TempSettingsFile&) = delete;

private:
    std::filesystem::path path_;
};
