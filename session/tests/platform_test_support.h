// A private home for the platform tests: HOME, XDG_CONFIG_HOME and
// XDG_DATA_HOME point into a fresh temporary folder for each test, the
// resource variables are cleared, and the trace can be caught in a string.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "support/trace.h"

namespace platformtest {

inline std::string readFile(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}

inline bool writeFile(const std::string &path, const std::string &bytes)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// Permission bits of path, or -1 when it is not there.
inline int modeOf(const std::string &path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

inline bool exists(const std::string &path)
{
    return modeOf(path) >= 0;
}

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        home = root_.path().toStdString() + "/home";
        config = root_.path().toStdString() + "/config";
        data = root_.path().toStdString() + "/data";
        QDir().mkpath(QString::fromStdString(home));
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        unsetenv("ZEL_RESOURCE_DIR");
        unsetenv("RDROOT");
    }

    void TearDown() override
    {
        stopTrace();
        unsetenv("ZEL_RESOURCE_DIR");
        unsetenv("RDROOT");
    }

    // A folder of the test's own, made on first use.
    std::string folder(const std::string &name)
    {
        std::string path = root_.path().toStdString() + "/" + name;
        QDir().mkpath(QString::fromStdString(path));
        return path;
    }

    // Every trace line from here to stopTrace lands in the returned text.
    void startTrace()
    {
        tracePath_ = root_.path().toStdString() + "/trace.txt";
        QFile::remove(QString::fromStdString(tracePath_));
        TE_Trace_SetOutputFile(tracePath_.c_str());
        savedRoute_ = TE_Trace_SetRoute(TRACE_ROUTE_FILE);
        savedMask_ = TE_Trace_SetMask(0x7FFFFFFF);
        savedTime_ = TE_Trace_SetShowTraceTime(0);
        tracing_ = true;
    }

    std::string stopTrace()
    {
        if (!tracing_)
            return std::string();
        tracing_ = false;
        TE_Trace_SetShowTraceTime(savedTime_);
        TE_Trace_SetMask(savedMask_);
        TE_Trace_SetRoute(savedRoute_);
        TE_Trace_SetOutputFile(nullptr);
        return readFile(tracePath_);
    }

    std::string home;
    std::string config;  // XDG_CONFIG_HOME
    std::string data;    // XDG_DATA_HOME

private:
    QTemporaryDir root_;
    std::string tracePath_;
    bool tracing_ = false;
    int savedRoute_ = 0;
    int savedMask_ = 0;
    int savedTime_ = 0;
};

}  // namespace platformtest
