// The run's reading of a worker's output against real processes: one that floods a line, falls
// silent, ignores the stop passed on to it or writes a line the run refuses is killed, the
// reason kept; the lines a worker wrote before it was killed for its time still count.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "programs/benchcli/measure/workers.h"

namespace {

// A process that does 'what' with its standard output the pipe read back, then ends.
template <class Body>
Worker forkWorker(Body what) {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ends[0]);
        what(ends[1]);
        _exit(0);
    }
    close(ends[1]);
    return Worker{pid, ends[0]};
}

void writeAll(int out, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(out, text.data() + done, text.size() - done);
        if (n <= 0) _exit(3);
        done += (size_t)n;
    }
}

int noStop() { return 0; }
int stopTerm() { return SIGTERM; }

struct Read {
    int status;
    std::vector<std::string> lines;
    std::string failure;
};

// The worker's output read with a deadline of 'seconds' a line and a grace of 'grace'; lines
// equal to "bad" refused.
Read readWorker(const Worker& w, double seconds, double grace, int (*stop)() = noStop, size_t lineMost = 1 << 20) {
    Read r;
    WorkerWatch watch = {lineMost, [&](int) { return seconds; }, grace, ""};
    r.status = finishWorker(w, watch, [&](const std::string& line) {
        if (line == "bad") watch.failure = "refused";
        r.lines.push_back(line);
    }, stop);
    r.failure = watch.failure;
    return r;
}

bool killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

TEST(BenchcliWorkers, AWorkerThatEndsIsReadToItsLastLine) {
    Read r = readWorker(forkWorker([](int out) { writeAll(out, "one\ntwo\nlast"); }), 60, 60);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"one", "two", "last"}));
    EXPECT_EQ(r.failure, "");
}

TEST(BenchcliWorkers, AWorkerThatFloodsALineIsKilled) {
    Read r = readWorker(forkWorker([](int out) {
        std::string block(65536, 'x');
        for (;;) writeAll(out, block);
    }), 60, 60);
    EXPECT_TRUE(killed(r.status));
    EXPECT_EQ(r.failure, "wrote a line longer than 1048576 bytes: killed");
    EXPECT_TRUE(r.lines.empty());
}

TEST(BenchcliWorkers, ASilentWorkerIsKilledAtItsDeadlineItsLinesKept) {
    Read r = readWorker(forkWorker([](int out) {
        writeAll(out, "one\ntwo\n");
        for (;;) pause();
    }), 0.3, 60);
    EXPECT_TRUE(killed(r.status));
    EXPECT_EQ(r.failure, "gave no result within its deadline of 0.3 s: killed");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"one", "two"}));
}

TEST(BenchcliWorkers, AStoppedWorkerIsKilledAtItsDeadline) {
    Worker w = forkWorker([](int) {
        for (;;) pause();
    });
    kill(w.pid, SIGSTOP);
    Read r = readWorker(w, 0.3, 60);
    EXPECT_TRUE(killed(r.status));
    EXPECT_EQ(r.failure, "gave no result within its deadline of 0.3 s: killed");
}

TEST(BenchcliWorkers, AWorkerIgnoringTheStopIsKilledAfterTheGrace) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    Worker w = forkWorker([&](int) {
        signal(SIGTERM, SIG_IGN);
        writeAll(ready[1], "x");
        for (;;) pause();
    });
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);  // it ignores SIGTERM from now on
    close(ready[0]);
    Read r = readWorker(w, 60, 0.3, stopTerm);
    EXPECT_TRUE(killed(r.status));
    EXPECT_EQ(r.failure, "did not end within 0.3 s of signal 15: killed");
}

TEST(BenchcliWorkers, AWorkerTakingTheStopEndsAsItChooses) {
    Read r = readWorker(forkWorker([](int out) {
        writeAll(out, "one\n");
        for (;;) pause();  // SIGTERM, passed on, ends it
    }), 60, 60, stopTerm);
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM);
    EXPECT_EQ(r.failure, "");
}

TEST(BenchcliWorkers, AWorkerWhoseLineIsRefusedIsKilledAndNotReadFurther) {
    Read r = readWorker(forkWorker([](int out) {
        writeAll(out, "one\nbad\n");
        for (;;) writeAll(out, "more\n");
    }), 60, 60);
    EXPECT_TRUE(killed(r.status));
    EXPECT_EQ(r.failure, "refused");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"one", "bad"}));
}

}  // namespace
