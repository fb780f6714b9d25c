// The session table on real sessions: slots, reuse, the full table and the
// traces of misuse.
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

#include "session/app_core.h"
#include "support/tav_dict.h"
#include "session/app_engine.h"
#include "session/tests/session_test_support.h"

namespace {

using sessiontest::SessionTest;
using sessiontest::TraceCapture;

// Searches by pointer below app_list_size and returns -1 when the session holds no slot. Freed
// slots in that range hold null, so pass a real session: a null argument would match the first
// gap.
int slotOf(app_s *app)
{
    for (int i = 0; i < app_list_size; ++i) {
        if (app_list[i] == app)
            return i;
    }
    return -1;
}

class AppTableTest : public SessionTest {};

TEST_F(AppTableTest, AFortyFirstSessionWorksOutsideTheTable)
{
    std::vector<app_s *> sessions;
    // Counts the table's sessions instead of creating a fixed number, so slots already taken do
    // not matter.
    while (sessionsInTable() < kAppListSlots)
        sessions.push_back(app_create(nullptr, nullptr, 0, 0));
    for (app_s *app : sessions)
        EXPECT_TRUE(app_validate(app));
    EXPECT_EQ(app_list_size, kAppListSlots);

    TraceCapture trace;
    app_s *extra = app_create(nullptr, nullptr, 0, 0);
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(app_validate(extra));
    // The expected text spells out 40, so it has to change together with kAppListSlots.
    EXPECT_NE(trace.text().find("can't be inserted app_size = 40\n"), std::string::npos) << trace.text();
    // It still works as a session: it has its window, terminal and settings.
    EXPECT_NE(extra->window, nullptr);
    EXPECT_NE(app_te(extra), nullptr);
    ASSERT_NE(extra->dict, nullptr);
    EXPECT_EQ(extra->dict->intValueForKey("default"), 1);

    // Outside the table, so the fixture would not find it: its window goes,
    // and with the view the session.
    delete extra->frame;
    // Destroying a session that never had a slot must not free another's.
    EXPECT_EQ(sessionsInTable(), kAppListSlots);
}

TEST_F(AppTableTest, AFreedSlotIsTakenFirstAndTheCountDoesNotShrink)
{
    app_s *a = app_create(nullptr, nullptr, 0, 0);
    app_s *b = app_create(nullptr, nullptr, 0, 0);
    app_s *c = app_create(nullptr, nullptr, 0, 0);
    int slotB = slotOf(b);
    int slotC = slotOf(c);
    ASSERT_GE(slotB, 0);
    // With b below c, the freed slot is a gap inside the list: with slots 0, 1 and 2, slot 1
    // becomes null, the size stays 3 and d lands in 1.
    ASSERT_LT(slotB, slotC);
    int size = app_list_size;

    // Read before app_destroy, as b must not be used after it; the window outlives that call and
    // is deleted separately.
    QWidget *frameB = b->frame;
    app_destroy(b);
    delete frameB;
    EXPECT_EQ(app_list[slotB], nullptr);
    EXPECT_EQ(app_list_size, size);
    EXPECT_TRUE(app_validate(a));
    EXPECT_TRUE(app_validate(c));

    app_s *d = app_create(nullptr, nullptr, 0, 0);
    EXPECT_EQ(slotOf(d), slotB);
    EXPECT_EQ(app_list_size, size);
}

TEST_F(AppTableTest, MisuseIsTracedAndChangesNothing)
{
    // Lives on the stack, so it must be out of the table before the test returns, or a dangling
    // pointer would stay there.
    app_s bare;
    TraceCapture trace;
    app_add(nullptr);
    app_remove(nullptr);
    // Null must be refused even though freed slots hold null.
    EXPECT_FALSE(app_validate(nullptr));

    app_add(&bare);
    int slot = slotOf(&bare);
    ASSERT_GE(slot, 0);
    app_add(&bare);
    EXPECT_EQ(slotOf(&bare), slot);
    EXPECT_NE(trace.text().find("is already in list at position " + std::to_string(slot) + "\n"), std::string::npos)
        << trace.text();

    app_remove(&bare);
    EXPECT_FALSE(app_validate(&bare));
    app_remove(&bare);
    EXPECT_NE(trace.text().find("was not found in list to remove\n"), std::string::npos) << trace.text();
}

}  // namespace
