// Temporary table files for the tests of this folder.
#pragma once

#include "support/ini_file.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tcstest {
namespace {

// A private folder whose files are removed, and the file cache emptied, when
// the object goes.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/zel-tcs-XXXXXX";
        path_ = mkdtemp(pattern);
        IniWriteString(nullptr, nullptr, nullptr, nullptr);
    }
    ~TempFolder()
    {
        IniWriteString(nullptr, nullptr, nullptr, nullptr);
        for (const std::string &file : files_)
            std::remove(file.c_str());
        rmdir(path_.c_str());
    }
    std::string write(const std::string &name, const std::string &text)
    {
        std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        files_.push_back(file);
        return file;
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

inline std::string generatedFile(const char *name)
{
    return std::string(ZEL_TCS_DATA_DIR) + "/" + name;
}

}  // namespace
}  // namespace tcstest
