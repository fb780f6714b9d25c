// Bookmarks: paths of files and folders the user chose, kept in the Qt
// settings under "bookmarks/NAME", opened into a caller's slot.
#include "session/platform_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "session/qt_settings_file.h"
#include "session/tests/platform_test_support.h"

namespace {

class Bookmarks : public platformtest::PlatformTest {
protected:
    // Reads the settings entry itself instead of going through the bookmark calls, so a test can
    // tell a deleted entry from one that merely fails to open.
    static bool stored(const char *name)
    {
        return app_has_setting(QStringLiteral("bookmarks/") + QString::fromUtf8(name));
    }
};

TEST_F(Bookmarks, SaveOpenDelete)
{
    struct Case {
        const char *name;
        const char *path;
    };
    // A printer file that does not exist yet still opens.
    const Case cases[] = {
        {"ssh_folder", "/home/user/keys"},
        {"debug_folder", "/tmp/traces"},
        {"bookmark.3f2a", "/no/such/folder/print-1.txt"},
        {"bookmark.blank", "/path with blanks/\xc3\xa9.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char *slot = nullptr;
        ASSERT_TRUE(app_save_bookmark(c.name, c.path, &slot));
        ASSERT_NE(slot, nullptr);
        EXPECT_STREQ(slot, c.path);
        EXPECT_TRUE(stored(c.name));

        // Starts as true so that the check for false below proves the call wrote it.
        bool stale = true;
        char *url = app_get_url_from_bookmark(c.name, &stale);
        ASSERT_NE(url, nullptr);
        EXPECT_STREQ(url, c.path);
        EXPECT_FALSE(stale);
        // The returned path is a heap string that belongs to the caller, unlike the slot, which
        // app_del_bookmark clears.
        std::free(url);

        // Opening again replaces the handle; the path output stays unwritten.
        char *unwritten = reinterpret_cast<char *>(0x1);
        EXPECT_TRUE(app_open_bookmark(c.name, &slot, &unwritten));
        EXPECT_EQ(unwritten, reinterpret_cast<char *>(0x1));
        ASSERT_NE(slot, nullptr);
        EXPECT_STREQ(slot, c.path);

        // Deleting does two things, both checked here: it sets the caller's slot to null and
        // removes the stored entry, so a later lookup by name gives null.
        app_del_bookmark(c.name, &slot);
        EXPECT_EQ(slot, nullptr);
        EXPECT_FALSE(stored(c.name));
        EXPECT_EQ(app_get_url_from_bookmark(c.name, nullptr), nullptr);
    }
}

TEST_F(Bookmarks, SavingUnderANameReplacesItsPath)
{
    // This form takes no slot, so nothing is held open between the two saves and the open below
    // can only get its path from the settings.
    ASSERT_TRUE(_app_save_bookmark("debug_folder", "/first"));
    ASSERT_TRUE(_app_save_bookmark("debug_folder", "/second"));
    char *slot = nullptr;
    ASSERT_TRUE(app_open_bookmark("debug_folder", &slot, nullptr));
    EXPECT_STREQ(slot, "/second");
    app_del_bookmark("debug_folder", &slot);
}

TEST_F(Bookmarks, OpeningAnUnknownNameFailsAndStoresNothing)
{
    // The slot must hold a heap string, because opening releases the old handle even when the name
    // turns out to be unknown.
    char *slot = strdup("/an/open/handle");
    EXPECT_FALSE(app_open_bookmark("bookmark.unknown", &slot, nullptr));
    EXPECT_EQ(slot, nullptr);  // the old handle was closed
    EXPECT_FALSE(stored("bookmark.unknown"));
    EXPECT_FALSE(app_open_bookmark("", &slot, nullptr));
    EXPECT_FALSE(app_open_bookmark(nullptr, nullptr, nullptr));
}

TEST_F(Bookmarks, AStoredValueThatIsNoPathIsDeletedWhenOpened)
{
    // The loop variable hides the fixture's stored(), hence this->stored() further down.
    for (const char *stored : {"", "relative/print.txt"}) {
        SCOPED_TRACE(stored);
        {
            // Written straight to the settings, because _app_save_bookmark refuses an empty or
            // relative path and could not set up this state.
            app_set_setting(QStringLiteral("bookmarks/bookmark.bad"), QString::fromUtf8(stored));
        }
        startTrace();
        char *slot = nullptr;
        EXPECT_FALSE(app_open_bookmark("bookmark.bad", &slot, nullptr));
        std::string trace = stopTrace();
        EXPECT_EQ(slot, nullptr);
        EXPECT_FALSE(this->stored("bookmark.bad"));
        // The match ends at the opening bracket, leaving the wording of the error free.
        EXPECT_NE(trace.find("app_get_url_from_bookmark: Failed to load bookmark [bookmark.bad] with error ["),
                  std::string::npos)
            << trace;
    }
}

TEST_F(Bookmarks, NothingToSaveIsRefused)
{
    startTrace();
    // An empty path, a relative path and an empty name are each refused; the null path below takes
    // the form with a slot, which must stay null.
    EXPECT_FALSE(_app_save_bookmark("ssh_folder", ""));
    EXPECT_FALSE(_app_save_bookmark("ssh_folder", "keys/here"));
    EXPECT_FALSE(_app_save_bookmark("", "/x"));
    char *slot = nullptr;
    EXPECT_FALSE(app_save_bookmark("ssh_folder", nullptr, &slot));
    std::string trace = stopTrace();
    EXPECT_EQ(slot, nullptr);
    EXPECT_FALSE(stored("ssh_folder"));
    // One matching line anywhere in the trace is enough, so this does not show that each refusal
    // was traced.
    EXPECT_NE(trace.find("_app_save_bookmark: Failed to create bookmark [ssh_folder] to path []"), std::string::npos)
        << trace;
}

}  // namespace
