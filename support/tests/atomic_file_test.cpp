// The mode a replaced or new file ends with.
#include "support/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mask keeps permission, set-id and sticky bits and drops the file type. A failed stat gives
// -1, which equals no expected mode.
int modeOf(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST(AtomicWriteFileMode, NewAndExistingFiles)
{
    char folderTemplate[] = "/tmp/zel-atomic-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    // Fixed so that the default case does not depend on the caller's umask: 0666 less 022 is 0644.
    // The mask belongs to the whole process, so it is put back at the end.
    const mode_t savedMask = umask(022);
    struct Case {
        const char *name;
        int existing;     // mode of a file already there, -1 for none
        int newFileMode;  // the argument
        int expected;
    };
    // The existing-file rows show that a mode already there wins: 0640 stays although 0600 is
    // asked for.
    const Case cases[] = {
        {"new-default", -1, -1, 0644},  // 0666 less the umask
        {"new-private", -1, 0600, 0600},      {"new-narrow", -1, 0400, 0400},
        {"existing-keeps", 0640, 0600, 0640}, {"existing-default", 0604, -1, 0604},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        if (c.existing >= 0) {
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0);
            close(fd);
            // chmod sets the exact bits, whereas the mode given to open is filtered by the umask.
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        ASSERT_TRUE(AtomicWriteFile(path.c_str(), "abc", 3, c.newFileMode));
        EXPECT_EQ(modeOf(path), c.expected);
        // rmdir below needs an empty folder.
        unlink(path.c_str());
    }
    umask(savedMask);
    rmdir(folder.c_str());
}

}  // namespace
