// The run-state machine driven through SDL's real event queue.
#include <string>

#include "app/main_loop.h"
#include "bench/schedule.h"
#include "platform/input.h"
#include "platform/pacing.h"
#include "sdl_test_support.h"

namespace {

// Queues synthetic events in SDL, lets pollInput drain them, and compares RunState, quitRequested
// and skipRequested with what each state should make of them. A table covers single events;
// separate tests cover several events in one poll, flags that persist, and mainLoop stopping on a
// quit. Those three globals are shared by the tests, so each test sets the state it needs before
// polling. The order of these enumerators is also the order of the names in transitionName.
enum class Input { Escape, OtherKey, EscapeRelease, MouseMotion, WindowClosed };

void push(Input input) {
    switch (input) {
    case Input::Escape: pushKeyDown(SDLK_ESCAPE); break;
    case Input::OtherKey: pushKeyDown(SDLK_a); break;
    case Input::EscapeRelease: pushKeyUp(SDLK_ESCAPE); break;
    case Input::MouseMotion: pushMouseMotion(); break;
    case Input::WindowClosed: pushQuit(); break;
    }
}

// One row of the table: a single event in stateBefore and the values expected after one poll. The
// flags are compared as absolute values, so a row assumes both were 0 before the event.
struct Transition {
    int32_t stateBefore;
    Input input;
    int32_t stateAfter;
    int quitAfter;
    int skipAfter;
};

// Builds names such as Running_Escape. Both arrays are indexed by value, so stateBefore must be 1
// to 3, and a new Input needs a string here too. GoogleTest requires unique names, so a state and
// input pair may appear only once in the table.
std::string transitionName(const ::testing::TestParamInfo<Transition>& info) {
    const char* states[] = {"", "Running", "Intro", "Results"};
    const char* inputs[] = {"Escape", "OtherKey", "EscapeRelease", "MouseMotion", "WindowClosed"};
    return std::string(states[info.param.stateBefore]) + "_" + inputs[(int)info.param.input];
}

class InputTransitionTest : public SdlTest, public ::testing::WithParamInterface<Transition> {};

TEST_P(InputTransitionTest, OneEvent) {
    const Transition& t = GetParam();
    RunState = t.stateBefore;
    push(t.input);
    pollInput();
    EXPECT_EQ(RunState, t.stateAfter);
    EXPECT_EQ(quitRequested, t.quitAfter);
    EXPECT_EQ(skipRequested, t.skipAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputTransitionTest,
    ::testing::Values(
        Transition{STATE_RUNNING, Input::Escape, STATE_RESULTS, 0, 0},
        Transition{STATE_RUNNING, Input::OtherKey, STATE_RUNNING, 0, 0},
        Transition{STATE_RUNNING, Input::WindowClosed, STATE_RUNNING, 1, 0},
        Transition{STATE_INTRO, Input::Escape, STATE_INTRO, 0, 1},
        Transition{STATE_INTRO, Input::OtherKey, STATE_INTRO, 0, 1},
        Transition{STATE_INTRO, Input::WindowClosed, STATE_INTRO, 1, 0},
        Transition{STATE_RESULTS, Input::Escape, STATE_RESULTS, 1, 0},
        Transition{STATE_RESULTS, Input::OtherKey, STATE_RESULTS, 0, 0},
        Transition{STATE_RESULTS, Input::WindowClosed, STATE_RESULTS, 1, 0},
        // Releases, mouse (and every other event type) change nothing in any state.
        Transition{STATE_RUNNING, Input::EscapeRelease, STATE_RUNNING, 0, 0},
        Transition{STATE_INTRO, Input::EscapeRelease, STATE_INTRO, 0, 0},
        Transition{STATE_RESULTS, Input::EscapeRelease, STATE_RESULTS, 0, 0},
        Transition{STATE_INTRO, Input::MouseMotion, STATE_INTRO, 0, 0},
        Transition{STATE_RESULTS, Input::MouseMotion, STATE_RESULTS, 0, 0}),
    transitionName);

TEST_F(SdlTest, EventsDrainedByOnePollActInTurn) {
    // Two Escapes during a test: the first asks for results, the second then quits.
    RunState = STATE_RUNNING;
    // Both presses are queued before the poll, so the second is judged in the state the first has
    // just set.
    pushKeyDown(SDLK_ESCAPE);
    pushKeyDown(SDLK_ESCAPE);
    pollInput();
    EXPECT_EQ(RunState, STATE_RESULTS);
    EXPECT_EQ(quitRequested, 1);

    // Escape then another key during a test: results asked, no skip, no quit.
    resetRunState();
    // Set after the reset, which clears the quit flag left at 1 above.
    RunState = STATE_RUNNING;
    pushKeyDown(SDLK_ESCAPE);
    pushKeyDown(SDLK_SPACE);
    pollInput();
    EXPECT_EQ(RunState, STATE_RESULTS);
    EXPECT_EQ(quitRequested, 0);
    EXPECT_EQ(skipRequested, 0);

    // The queue is empty afterwards: a second poll changes nothing.
    RunState = STATE_RUNNING;
    // With the state back at running, a leftover Escape would show as a change to results.
    pollInput();
    EXPECT_EQ(RunState, STATE_RUNNING);
}

TEST_F(SdlTest, SkipAndQuitFlagsStaySet) {
    RunState = STATE_INTRO;
    pushKeyDown(SDLK_a);
    pushQuit();
    pushKeyUp(SDLK_a);
    pollInput();
    EXPECT_EQ(skipRequested, 1);
    EXPECT_EQ(quitRequested, 1);
    RunState = STATE_RESULTS;
    pushKeyDown(SDLK_b);
    pollInput();
    EXPECT_EQ(quitRequested, 1);
}

// recordFrame receives no context, so its list lives outside the tests and each user clears it
// first.
std::vector<int32_t> drawnFrames;
void recordFrame(int32_t frame, Pixel*) { drawnFrames.push_back(frame); }

TEST_F(SdlTest, WindowClosedDuringTestEndsAfterTheTurn) {
    setupTestTable();
    testTable[0].draw = recordFrame;
    drawnFrames.clear();
    pushQuit();
    mainLoop();
    // The turn runs to its end: intro of test 0, its first frame, the flip.
    EXPECT_EQ(frameCount, 1);
    EXPECT_EQ(drawnFrames, std::vector<int32_t>{0});
    EXPECT_EQ(quitRequested, 1);
}

TEST_F(SdlTest, MainLoopDoesNotStartWhenQuitIsAlreadySet) {
    setupTestTable();
    testTable[0].draw = recordFrame;
    drawnFrames.clear();
    // Set directly with no event queued, so the loop must check the flag before its first turn.
    quitRequested = 1;
    mainLoop();
    EXPECT_EQ(frameCount, 0);
    EXPECT_TRUE(drawnFrames.empty());
}

TEST_F(SdlTest, WaitFrameSpacesReturnsByAtLeastThePeriod) {
    waitFrame(20);
    uint32_t first = lastFrameTick;
    waitFrame(20);
    // Unsigned subtraction stays right when the tick counter wraps: 4 - 0xFFFFFFF0 gives 20. Only
    // the lower bound is checked, since a busy machine may return late.
    EXPECT_GE((uint32_t)(lastFrameTick - first), 20u);
}

}  // namespace
