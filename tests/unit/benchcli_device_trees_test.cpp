// The device readers on the fake trees of real boards' kernels (tests/device_trees): the
// clusters, their kinds, clock ranges, capacities and policies; the kernel's clock and the time
// it spent at each; heat, cooling, throttle counters, alarms and the firmware's throttle word;
// the machine's context and load read through the same root. And what a kernel's odd files
// (a missing, empty, -22 or text value; an offline CPU; policies of two ranges) make of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_tree_support.h"
#include "programs/benchcli/device/clock.h"
#include "programs/benchcli/device/heat.h"
#include "programs/benchcli/device/load.h"
#include "programs/benchcli/device/machine_info.h"
#include "programs/benchcli/device/topology.h"

namespace {

// A cluster in one line: "CPUS|kind|min-max|capacity|policies".
std::string described(const CpuCluster& c) {
    // An empty policy list leaves the line ending in a bare "|", which is what the vm tree's cases
    // expect.
    std::string policies;
    for (int p : c.policies) {
        if (!policies.empty()) policies += ',';
        policies += std::to_string(p);
    }
    // The numbers go in raw, so an unknown clock shows as 0 and an unknown capacity as -1.
    // clusterText puts the same unknowns into words, which is why the two are compared separately.
    return cpuListText(c.cpus) + "|" + c.coreKind + "|" + std::to_string(c.minKhz) + "-" + std::to_string(c.maxKhz) +
           "|" + std::to_string(c.capacity) + "|" + policies;
}

// Keeps the order of the list, so a comparison with the expected lines also checks how
// readClusters sorts its clusters.
std::vector<std::string> described(const std::vector<CpuCluster>& clusters) {
    std::vector<std::string> lines;
    for (const CpuCluster& c : clusters) lines.push_back(described(c));
    return lines;
}

std::vector<std::string> texts(const std::vector<CpuCluster>& clusters) {
    std::vector<std::string> lines;
    for (const CpuCluster& c : clusters) lines.push_back(clusterText(c));
    return lines;
}

// Checks readClusters and clusterText together on unchanged trees. The order expected is slowest
// first: by capacity where it is known (414 before 1024), else by maximum clock, so the laptop's
// CPUs 4-7 at 3300000 kHz come before its CPUs 0-3 at 4400000.
TEST(BenchcliDeviceTrees, ClustersOfEachTree) {
    struct Case {
        const char* tree;
        std::vector<std::string> clusters, texts;
    };
    // Both laptop clusters carry the same model name; the reader tells them apart by the " E-core"
    // or " P-core" it appends.
    const std::string intel = "12th Gen Intel(R) Core(TM) i3-1215U";
    // CPUs of several policies still make one cluster when kind, range and capacity agree:
    // big_little's CPUs 4-7 span policies 4 and 6, and each laptop CPU has a policy of its own.
    const Case cases[] = {
        {"big_little",
         {"0-3|Cortex-A55|408000-1800000|414|0", "4-7|Cortex-A76|408000-2400000|1024|4,6"},
         {"CPUs 0-3, Cortex-A55, 408-1800 MHz", "CPUs 4-7, Cortex-A76, 408-2400 MHz"}},
        {"single_cluster", {"0-3|Cortex-A72|600000-1500000|1024|0"}, {"CPUs 0-3, Cortex-A72, 600-1500 MHz"}},
        {"x86_laptop",
         {"4-7|" + intel + " E-core|400000-3300000|-1|4,5,6,7", "0-3|" + intel + " P-core|400000-4400000|-1|0,1,2,3"},
         {"CPUs 4-7, " + intel + " E-core, 400-3300 MHz", "CPUs 0-3, " + intel + " P-core, 400-4400 MHz"}},
        {"vm", {"0-3|AMD EPYC Processor|0-0|-1|"}, {"CPUs 0-3, AMD EPYC Processor, clock unknown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        // The readers take no path, so the root has to be in place before the first of them is
        // called.
        TreeRoot root(c.tree);
        std::vector<CpuCluster> clusters = readClusters();
        EXPECT_EQ(described(clusters), c.clusters);
        EXPECT_EQ(texts(clusters), c.texts);
    }
}

// One root that gains files step by step. Nothing is removed between the steps, so each
// expectation rests on all the writes before it and the order matters.
TEST(BenchcliDeviceTrees, AKernelThatShowsNothingHasOneUnknownCpu) {
    FakeRoot root;
    ASSERT_TRUE(root.ready());
    // Even with no file to read the list is not empty: CPU 0 stands in, with its kind, clock and
    // capacity unknown.
    EXPECT_EQ(described(readClusters()), (std::vector<std::string>{"0|unknown|0-0|-1|"}));
    EXPECT_EQ(texts(readClusters()), (std::vector<std::string>{"CPU 0, unknown, clock unknown"}));
    // No online list: the present one; neither: /proc/cpuinfo's processors.
    root.write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: Some CPU\n\nprocessor\t: 1\nmodel name\t: Some CPU\n");
    EXPECT_EQ(described(readClusters()), (std::vector<std::string>{"0-1|Some CPU|0-0|-1|"}));
    // A CPU /proc/cpuinfo does not name is of no kind it knows (not another CPU's).
    root.write("/sys/devices/system/cpu/present", "0-2\n");
    // The present list outranks the two processors of /proc/cpuinfo, so a third CPU appears, and
    // its unknown kind keeps it out of the cluster of CPUs 0-1.
    EXPECT_EQ(described(readClusters()), (std::vector<std::string>{"0-1|Some CPU|0-0|-1|", "2|unknown|0-0|-1|"}));
}

// The big.LITTLE tree with a file or two changed: clusters split by clock range, offline CPUs
// left out, capacities and clocks the kernel cannot give.
TEST(BenchcliDeviceTrees, ClustersFollowWhatTheKernelShows) {
    struct Case {
        const char* name;
        // Path and new content of each file written over the copied tree; an empty string makes an
        // empty file, not a missing one.
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> clusters;
    };
    const std::string policy6 = "/sys/devices/system/cpu/cpufreq/policy6";
    // Capacity is compared before the clock: the cluster whose clock reads 0-0 still follows CPUs
    // 0-3, because 1024 is above 414. Only between equal capacities does the maximum decide, as
    // with 2256000 before 2400000. A policy may be listed by two clusters when its CPUs differ:
    // with CPU 5's capacity unknown, policy 4 belongs both to "5" and to "4,6-7".
    const Case cases[] = {
        {"the big policies of two ranges: two clusters, the slower first",
         {{policy6 + "/cpuinfo_max_freq", "2256000\n"}},
         {"0-3|Cortex-A55|408000-1800000|414|0", "6-7|Cortex-A76|408000-2256000|1024|6",
          "4-5|Cortex-A76|408000-2400000|1024|4"}},
        {"CPUs 3 and 7 offline",
         {{"/sys/devices/system/cpu/online", "0-2,4-6\n"}},
         {"0-2|Cortex-A55|408000-1800000|414|0", "4-6|Cortex-A76|408000-2400000|1024|4,6"}},
        {"a capacity of -22 splits its CPU off, the unknown one first",
         {{"/sys/devices/system/cpu/cpu5/cpu_capacity", "-22\n"}},
         {"5|Cortex-A76|408000-2400000|-1|4", "0-3|Cortex-A55|408000-1800000|414|0",
          "4,6-7|Cortex-A76|408000-2400000|1024|4,6"}},
        {"a maximum clock that is text, an empty minimum",
         {{policy6 + "/cpuinfo_max_freq", "unknown\n"}, {policy6 + "/cpuinfo_min_freq", ""}},
         {"0-3|Cortex-A55|408000-1800000|414|0", "6-7|Cortex-A76|0-0|1024|6", "4-5|Cortex-A76|408000-2400000|1024|4"}},
        {"an empty related_cpus: affected_cpus", {{policy6 + "/related_cpus", ""}},
         {"0-3|Cortex-A55|408000-1800000|414|0", "4-7|Cortex-A76|408000-2400000|1024|4,6"}},
        {"no CPU part: the model name; none: unknown",
         {{"/proc/cpuinfo", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd05\n\n"
                            "processor\t: 4\nmodel name\t: ARMv8 Processor rev 0 (v8l)\n\nprocessor\t: 5\n"}},
         {"0|Cortex-A55|408000-1800000|414|0", "1-3|unknown|408000-1800000|414|0",
          "4|ARMv8 Processor rev 0 (v8l)|408000-2400000|1024|4", "5-7|unknown|408000-2400000|1024|4,6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRoot root;
        // A fatal assertion returns from the test body, so a root that could not be made also ends
        // the cases still to come.
        ASSERT_TRUE(root.ready());
        // The copy comes first so that the writes after it replace the tree's own files and are
        // not themselves overwritten.
        root.copyOf("big_little");
        for (const auto& file : c.files) root.write(file.first, file.second);
        EXPECT_EQ(described(readClusters()), c.clusters);
    }
}

TEST(BenchcliDeviceTrees, CoreKindsFromCpuinfo) {
    struct Case {
        const char* name;
        // The whole text of /proc/cpuinfo, and the kind expected for CPU 0.
        std::string cpuinfo, kind;
    };
    // A part counts only as hexadecimal with its 0x: 3339 is 0xd0b in decimal, the Cortex-A76, and
    // is still unknown here. The old kernel's part stands in a block after the processor's and is
    // applied to CPU 0 all the same. The byte 0xff becomes U+FFFD, the three bytes ef bf bd. Those
    // literals are split before "CPU" because C is a hexadecimal digit and would otherwise be
    // taken into the escape.
    const Case cases[] = {
        {"arm64", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd03\n", "Cortex-A53"},
        {"armhf: the part before the model name",
         "processor\t: 0\nmodel name\t: ARMv7 Processor rev 5 (v7l)\nCPU implementer\t: 0x41\nCPU part\t: 0xc07\n",
         "Cortex-A7"},
        {"armhf without a part", "processor\t: 0\nmodel name\t: ARMv7 Processor rev 3 (v7l)\n",
         "ARMv7 Processor rev 3 (v7l)"},
        {"an old kernel: the core after the processors",
         "Processor\t: ARMv7 Processor rev 10 (v7l)\nprocessor\t: 0\nBogoMIPS\t: 1990.65\n\n"
         "Hardware\t: Freescale i.MX 6Quad\nCPU implementer\t: 0x41\nCPU part\t: 0xc09\n",
         "Cortex-A9"},
        {"a part not in the table", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd99\n", "Arm part 0xd99"},
        {"another implementer", "processor\t: 0\nCPU implementer\t: 0x51\nCPU part\t: 0x801\n",
         "implementer 0x51 part 0x801"},
        {"a part that is no number", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xzz\n", "unknown"},
        {"a part without 0x", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 3339\n", "unknown"},
        {"x86", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Celeron(R) N4020 CPU @ 1.10GHz\n",
         "Intel(R) Celeron(R) N4020 CPU @ 1.10GHz"},
        {"a model name of bytes that are no UTF-8", "processor\t: 0\nmodel name\t: Fast\xff" "CPU\n",
         "Fast\xef\xbf\xbd" "CPU"},
        {"an empty model name", "processor\t: 0\nmodel name\t:\n", "unknown"},
        {"empty", "", "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRoot root;
        ASSERT_TRUE(root.ready());
        // Fixes the CPU list at one, so that the text under test decides the kind and not how many
        // CPUs there are.
        root.write("/sys/devices/system/cpu/online", "0\n");
        root.write("/proc/cpuinfo", c.cpuinfo);
        std::vector<CpuCluster> clusters = readClusters();
        ASSERT_EQ(clusters.size(), 1u);
        EXPECT_EQ(clusters[0].coreKind, c.kind);
    }
}

TEST(BenchcliDeviceTrees, ArmCoreNames) {
    struct Case {
        int implementer, part;
        const char* name;
    };
    // The names belong to implementer 0x41 alone: part 0xd0b is Cortex-A76 there but stays a pair
    // of numbers under 0x51. An unlisted part keeps its number in the text, so a new core can
    // still be told from another.
    const Case cases[] = {{0x41, 0xd0b, "Cortex-A76"}, {0x41, 0xd05, "Cortex-A55"}, {0x41, 0xd08, "Cortex-A72"},
                          {0x41, 0xd03, "Cortex-A53"}, {0x41, 0xd44, "Cortex-X1"},  {0x41, 0xd41, "Cortex-A78"},
                          {0x41, 0xc07, "Cortex-A7"},  {0x41, 0xd99, "Arm part 0xd99"},
                          {0x51, 0x801, "implementer 0x51 part 0x801"}, {0x51, 0xd0b, "implementer 0x51 part 0xd0b"}};
    for (const Case& c : cases) EXPECT_EQ(armCoreName(c.implementer, c.part), c.name);
}

TEST(BenchcliDeviceTrees, ClusterTexts) {
    struct Case {
        CpuCluster cluster;
        const char* text;
    };
    // Clocks are rounded to the nearest MHz: 1416500 kHz is 1416.5 MHz and shows as 1417. A
    // minimum of 0 gives "up to", and both at 0 give "clock unknown". Capacity and policies are
    // filled in but do not reach the text.
    const Case cases[] = {
        {{{4, 5, 6, 7}, "Cortex-A76", 408000, 2400000, 1024, {4, 6}}, "CPUs 4-7, Cortex-A76, 408-2400 MHz"},
        {{{5}, "Cortex-A76", 408000, 2256000, 1024, {4}}, "CPU 5, Cortex-A76, 408-2256 MHz"},
        {{{0, 2}, "Cortex-A55", 0, 1800000, -1, {}}, "CPUs 0,2, Cortex-A55, up to 1800 MHz"},
        {{{0, 1, 2, 3}, "unknown", 0, 0, -1, {}}, "CPUs 0-3, unknown, clock unknown"},
        {{{0}, "Cortex-A53", 600000, 1416500, -1, {}}, "CPU 0, Cortex-A53, 600-1417 MHz"},
    };
    for (const Case& c : cases) EXPECT_EQ(clusterText(c.cluster), c.text);
}

TEST(BenchcliDeviceTrees, FastestClusterWithAnAllowedCpu) {
    TreeRoot root("big_little");
    std::vector<CpuCluster> clusters = readClusters();
    // The checks below index both clusters, so the test must stop here if there are not two.
    ASSERT_EQ(clusters.size(), 2u);
    struct Case {
        std::vector<int> allowed;
        // An index into the clusters, not a CPU number; -1 where no cluster has an allowed CPU.
        int fastest;
    };
    // One allowed CPU is enough for a cluster to count: {3, 4} touches both and gives the faster,
    // index 1. A CPU in no cluster is passed over, so {0, 8} gives 0 and {8, 9} gives -1.
    const Case cases[] = {{{0, 1, 2, 3, 4, 5, 6, 7}, 1}, {{0, 1}, 0}, {{5}, 1}, {{3, 4}, 1},
                          {{}, -1},                      {{8, 9}, -1}, {{0, 8}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.allowed));
        EXPECT_EQ(fastestCluster(clusters, c.allowed), c.fastest);
    }
    // Only CPUs in both lists remain: of 3, 5, 7 and 9, cluster 4-7 holds 5 and 7.
    EXPECT_EQ(allowedCpus(clusters[1], {3, 5, 7, 9}), (std::vector<int>{5, 7}));
    EXPECT_TRUE(allowedCpus(clusters[0], {4, 5}).empty());
    EXPECT_EQ(fastestCluster({}, {0}), -1);
}

TEST(BenchcliDeviceTrees, KernelClockAndTimeInState) {
    struct Case {
        const char* tree;
        int cpu;
        long long khz;
        // How many clocks the table lists; 0 where there is no usable table.
        size_t states;
    };
    // The clock and the table are independent: big_little's CPU 7 and the laptop's CPUs show a
    // clock but no table. CPU numbers the tree does not have, 8 and -1, give a clock of 0 and an
    // empty table.
    const Case cases[] = {
        {"big_little", 0, 1416000, 8},  {"big_little", 3, 1416000, 8}, {"big_little", 5, 2400000, 14},
        {"big_little", 7, 2208000, 0},  {"big_little", 8, 0, 0},       {"big_little", -1, 0, 0},
        {"single_cluster", 2, 1500000, 10}, {"x86_laptop", 3, 400000, 0}, {"x86_laptop", 0, 3912000, 0},
        {"vm", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tree) + " CPU " + std::to_string(c.cpu));
        TreeRoot root(c.tree);
        EXPECT_EQ(kernelKhz(c.cpu), c.khz);
        EXPECT_EQ(timeInState(c.cpu).size(), c.states);
    }
    // The cases above check only the table's size; here one table is compared value by value.
    TreeRoot root("big_little");
    EXPECT_EQ(timeInState(1), (TimeInState{{408000, 100}, {600000, 200}, {816000, 300}, {1008000, 400},
                                           {1200000, 500}, {1416000, 600}, {1608000, 700}, {1800000, 800}}));
}

TEST(BenchcliDeviceTrees, TimeInStateOnlyOfWholePairs) {
    struct Case {
        const char* name;
        std::string text;
        TimeInState states;
    };
    // One bad line voids the whole table: "408000 12" followed by "abc 3" gives nothing, not the
    // first pair, so a partial table is never taken for a full one. Good lines come out by rising
    // clock whatever their order in the file.
    const Case cases[] = {
        {"in order", "408000 12\n1800000 30\n", {{408000, 12}, {1800000, 30}}},
        {"out of order", "1800000 30\n408000 12\n", {{408000, 12}, {1800000, 30}}},
        {"blank lines and blanks", "408000  12 \n\n1800000\t30\n", {{408000, 12}, {1800000, 30}}},
        {"empty", "", {}},
        {"a line that is text", "408000 12\nabc 3\n", {}},
        {"three numbers", "408000 1 2\n", {}},
        {"one number", "408000\n", {}},
        {"a negative time", "408000 -5\n", {}},
        {"a clock of 0", "0 5\n", {}},
        {"a clock listed twice", "408000 1\n408000 2\n", {}},
        {"EINVAL", "-22\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRoot root;
        ASSERT_TRUE(root.ready());
        root.write("/sys/devices/system/cpu/cpu0/cpufreq/stats/time_in_state", c.text);
        EXPECT_EQ(timeInState(0), c.states);
    }
}

TEST(BenchcliDeviceTrees, ClockSpentBetweenTwoReadings) {
    struct Case {
        const char* name;
        TimeInState before, after;
        // In kHz, and both 0 where the two readings give no answer.
        long long lowest, mean;
    };
    // The mean is weighted by the time gained at each clock: 10 at 600000 and 30 at 1800000 give
    // 60000000 / 40 = 1500000. The lowest is the lowest clock that gained time, so one with an
    // unchanged counter does not count. A clock new in the second reading counts from 0, but a
    // wholly empty first reading gives nothing. In the last case 2400000 times 4000000000000 is
    // 9.6e18, past the 64-bit signed maximum of about 9.22e18, so a plain integer sum of products
    // would overflow.
    const Case cases[] = {
        {"two clocks", {{600000, 5}, {1800000, 10}}, {{600000, 15}, {1800000, 40}}, 600000, 1500000},
        {"one clock", {{600000, 5}, {1800000, 10}}, {{600000, 5}, {1800000, 11}}, 1800000, 1800000},
        {"nothing spent", {{600000, 5}, {1800000, 10}}, {{600000, 5}, {1800000, 10}}, 0, 0},
        {"the mean rounded", {{1000, 0}, {2000, 0}}, {{1000, 1}, {2000, 2}}, 1000, 1667},
        {"a clock the first reading had not", {{408000, 5}}, {{408000, 5}, {1200000, 10}}, 1200000, 1200000},
        {"a counter that went back", {{600000, 5}, {1800000, 10}}, {{600000, 4}, {1800000, 40}}, 0, 0},
        {"no first reading", {}, {{600000, 5}}, 0, 0},
        {"no second reading", {{600000, 5}}, {}, 0, 0},
        {"large counts", {{2400000, 0}}, {{2400000, 4000000000000LL}}, 2400000, 2400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockSpent spent = clockSpent(c.before, c.after);
        EXPECT_EQ(spent.lowestKhz, c.lowest);
        EXPECT_EQ(spent.meanKhz, c.mean);
    }
}

// A zone in one line: "number type celsius passive".
std::vector<std::string> zones(const HeatReading& h) {
    std::vector<std::string> lines;
    char line[160];
    for (const ThermalZone& z : h.zones) {
        // Three decimals show the kernel's thousandths of a degree in full; an unknown temperature
        // or trip prints as -1000.000.
        snprintf(line, sizeof line, "%d %s %.3f %.3f", z.number, z.type.c_str(), z.celsius, z.passiveTripC);
        lines.push_back(line);
    }
    return lines;
}

// A device in one line: "number type state/max", with " slows" where slowsProcessor says so.
std::vector<std::string> cooling(const HeatReading& h) {
    std::vector<std::string> lines;
    for (const CoolingDevice& d : h.cooling)
        lines.push_back(std::to_string(d.number) + " " + d.type + " " + std::to_string(d.state) + "/" +
                        std::to_string(d.maxState) + (slowsProcessor(d) ? " slows" : ""));
    return lines;
}

TEST(BenchcliDeviceTrees, HeatOfEachTree) {
    struct Case {
        const char* tree;
        int cpu;
        std::vector<std::string> zones, cooling;
        // The throttle counters of the CPU asked for; -1 where the tree has none.
        long long core, package;
        std::vector<std::string> alarms;
        // An index into the zones as read, not the zone's number; -1 where there is none to
        // choose.
        int hottest;
        long long firmware;
    };
    // The laptop is read for three CPUs: its zones and cooling devices stay the same while the
    // counters follow the CPU. CPU 7 has a core count of 0, which is a known value, but no package
    // count, hence -1. The "slows" mark is about the kind of device, not its present state:
    // cpufreq-cpu0 has it at 0 of 7.
    const Case cases[] = {
        {"big_little", 4,
         {"0 package-thermal 45.230 -1000.000", "1 bigcore0-thermal 47.100 85.000", "2 bigcore2-thermal 46.250 85.000",
          "3 littlecore-thermal 44.375 85.000", "4 center-thermal 43.500 85.000", "5 gpu-thermal 42.600 85.000",
          "6 npu-thermal -1000.000 85.000"},
         {"0 cpufreq-cpu0 0/7 slows", "1 cpufreq-cpu4 0/13 slows", "2 cpufreq-cpu6 0/13 slows"},
         -1, -1, {}, 1, -1},
        {"single_cluster", 0, {"0 cpu-thermal 61.835 -1000.000"}, {"0 pwm-fan 2/4"}, -1, -1,
         {"rpi_volt in0_lcrit_alarm"}, 0, 0x50005},
        {"x86_laptop", 0,
         {"0 acpitz 52.000 95.000", "1 TCPU 97.000 95.000", "2 x86_pkg_temp 63.000 -1000.000"},
         {"0 Processor 0/3 slows", "1 Processor 0/3 slows", "2 Processor 1/3 slows", "3 Processor 0/3 slows",
          "4 intel_powerclamp 0/50", "5 TCC Offset 0/63"},
         12, 40, {}, 1, -1},
        {"x86_laptop", 2, {"0 acpitz 52.000 95.000", "1 TCPU 97.000 95.000", "2 x86_pkg_temp 63.000 -1000.000"},
         {"0 Processor 0/3 slows", "1 Processor 0/3 slows", "2 Processor 1/3 slows", "3 Processor 0/3 slows",
          "4 intel_powerclamp 0/50", "5 TCC Offset 0/63"},
         3, 40, {}, 1, -1},
        {"x86_laptop", 7, {"0 acpitz 52.000 95.000", "1 TCPU 97.000 95.000", "2 x86_pkg_temp 63.000 -1000.000"},
         {"0 Processor 0/3 slows", "1 Processor 0/3 slows", "2 Processor 1/3 slows", "3 Processor 0/3 slows",
          "4 intel_powerclamp 0/50", "5 TCC Offset 0/63"},
         0, -1, {}, 1, -1},
        {"vm", 0, {}, {}, -1, -1, {}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tree) + " CPU " + std::to_string(c.cpu));
        TreeRoot root(c.tree);
        HeatReading h = readHeat(c.cpu);
        EXPECT_EQ(zones(h), c.zones);
        EXPECT_EQ(cooling(h), c.cooling);
        EXPECT_EQ(h.coreThrottles, c.core);
        EXPECT_EQ(h.packageThrottles, c.package);
        // throttleCounts gives the two counters without the rest of the heat, and must agree with
        // what readHeat reports for the same CPU.
        ThrottleCounts counts = throttleCounts(c.cpu);
        EXPECT_EQ(counts.core, c.core);
        EXPECT_EQ(counts.package, c.package);
        EXPECT_EQ(h.alarms, c.alarms);
        EXPECT_EQ(hottestZone(h), c.hottest);
        EXPECT_EQ(firmwareThrottled(), c.firmware);
    }
}

// What a zone, a cooling device or a throttle counter reading each odd value shows.
TEST(BenchcliDeviceTrees, HeatUnknownWhereTheFilesHoldNoValue) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        double celsius;
        long long state;
    };
    // The same text goes to a temperature, in thousandths of a degree, and to plain counts, so
    // their limits can differ: 500001 is too hot to be believed and reads as -1000, yet is a valid
    // count. A negative number is unknown to both.
    const Case cases[] = {
        {"a value", "52582\n", 52.582, 52582},
        {"zero", "0\n", 0, 0},
        {"no file", nullptr, -1000, -1},
        {"empty", "", -1000, -1},
        {"EINVAL", "-22\n", -1000, -1},
        {"text", "N/A\n", -1000, -1},
        {"a fraction", "52.5\n", -1000, -1},
        {"above 500 degrees", "500001\n", -1000, 500001},
        {"500 degrees", "500000\n", 500, 500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRoot root;
        ASSERT_TRUE(root.ready());
        // The types, the maximum state and the throttle folder are there in every case, so the
        // zone and the device are always listed and only the value under test varies.
        root.write("/sys/class/thermal/thermal_zone0/type", "cpu-thermal\n");
        root.write("/sys/class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
        root.write("/sys/class/thermal/cooling_device0/type", "cpufreq-cpu0\n");
        root.write("/sys/class/thermal/cooling_device0/max_state", "7\n");
        root.folder("/sys/devices/system/cpu/cpu0/thermal_throttle");
        if (c.text) {
            root.write("/sys/class/thermal/thermal_zone0/temp", c.text);
            root.write("/sys/class/thermal/thermal_zone0/trip_point_0_temp", c.text);
            root.write("/sys/class/thermal/cooling_device0/cur_state", c.text);
            root.write("/sys/devices/system/cpu/cpu0/thermal_throttle/core_throttle_count", c.text);
        }
        HeatReading h = readHeat(0);
        ASSERT_EQ(h.zones.size(), 1u);
        EXPECT_DOUBLE_EQ(h.zones[0].celsius, c.celsius);
        // A passive trip at 0 is one not set (x86_pkg_temp's): none.
        EXPECT_DOUBLE_EQ(h.zones[0].passiveTripC, c.celsius > 0 ? c.celsius : -1000);
        // A zone at 0 degrees is known and can be the hottest; one at -1000 never is.
        EXPECT_EQ(hottestZone(h), c.celsius > -1000 ? 0 : -1);
        ASSERT_EQ(h.cooling.size(), 1u);
        EXPECT_EQ(h.cooling[0].state, c.state);
        EXPECT_EQ(h.cooling[0].maxState, 7);
        EXPECT_EQ(h.coreThrottles, c.state);
    }
}

TEST(BenchcliDeviceTrees, ZonesTripsAndAlarms) {
    FakeRoot root;
    ASSERT_TRUE(root.ready());
    const std::string zone = "/sys/class/thermal/thermal_zone3";
    root.write(zone + "/temp", "70000\n");
    // The lowest passive trip counts; the trips end at the first missing one.
    root.write(zone + "/trip_point_0_type", "critical\n");
    // The lowest temperature of the first three trips, but critical, so it must not be taken for
    // the passive one.
    root.write(zone + "/trip_point_0_temp", "60000\n");
    root.write(zone + "/trip_point_1_type", "passive\n");
    root.write(zone + "/trip_point_1_temp", "90000\n");
    root.write(zone + "/trip_point_2_type", "passive\n");
    root.write(zone + "/trip_point_2_temp", "80000\n");
    // Trip 3 is missing, so this one is not reached; if it were, its 50 would replace the 80
    // expected below.
    root.write(zone + "/trip_point_4_type", "passive\n");
    root.write(zone + "/trip_point_4_temp", "50000\n");
    // Written after zone 3 but listed before it, by number. At 75 against 70 it is the hottest, so
    // the index expected is 0. Neither zone has a type file, hence "unknown".
    root.write("/sys/class/thermal/thermal_zone1/temp", "75000\n");
    // A blank name makes the alarm go by its folder's name, hwmon2.
    root.write("/sys/class/hwmon/hwmon2/name", "\n");
    root.write("/sys/class/hwmon/hwmon2/temp1_crit_alarm", "1\n");
    root.write("/sys/class/hwmon/hwmon1/name", "rpi_volt\n");
    root.write("/sys/class/hwmon/hwmon1/in0_lcrit_alarm", "1\n");
    root.write("/sys/class/hwmon/hwmon1/in1_lcrit_alarm", "0\n");
    // Neither 0 nor a negative value is an alarm, while any positive one is, such as the 2 below.
    // The file in0_alarm_count holds 1 but does not end in "_alarm", so it is left out.
    root.write("/sys/class/hwmon/hwmon1/in2_lcrit_alarm", "-22\n");
    root.write("/sys/class/hwmon/hwmon1/in0_alarm_count", "1\n");
    root.write("/sys/class/hwmon/hwmon1/temp1_max_alarm", "2\n");
    HeatReading h = readHeat(0);
    EXPECT_EQ(zones(h), (std::vector<std::string>{"1 unknown 75.000 -1000.000", "3 unknown 70.000 80.000"}));
    EXPECT_EQ(hottestZone(h), 0);
    EXPECT_EQ(h.alarms, (std::vector<std::string>{"rpi_volt in0_lcrit_alarm", "rpi_volt temp1_max_alarm",
                                                  "hwmon2 temp1_crit_alarm"}));
}

TEST(BenchcliDeviceTrees, CoolingDevicesThatSlowTheProcessor) {
    struct Case {
        const char* type;
        bool slows;
    };
    // "cpufreq" counts wherever it stands in the type, as in thermal-cpufreq-0, and a devfreq
    // device counts too, even a GPU's. "Processor" has to match in case.
    const Case cases[] = {{"cpufreq-cpu4", true},       {"cpufreq-cpu0", true}, {"devfreq-fb000000.gpu", true},
                          {"thermal-cpufreq-0", true},  {"Processor", true},    {"pwm-fan", false},
                          {"fan", false},               {"intel_powerclamp", false}, {"TCC Offset", false},
                          {"processor", false},         {"unknown", false},     {"", false}};
    for (const Case& c : cases) EXPECT_EQ(slowsProcessor({0, c.type, 1, 3}), c.slows) << c.type;
}

TEST(BenchcliDeviceTrees, FirmwareThrottleWord) {
    struct Case {
        const char* text;  // nullptr: no file
        long long word;
    };
    // The text is hexadecimal with or without 0x, so "50005" is 0x50005. Eight digits are taken
    // and nine are refused. 0x80000000 has to stay positive, which a 32-bit signed integer could
    // not do, so that it is not mistaken for the -1 of an unknown word.
    const Case cases[] = {{"50005\n", 0x50005}, {"0x50005\n", 0x50005}, {"0\n", 0}, {"e000f\n", 0xe000f},
                          {"80000000\n", 0x80000000LL}, {"", -1}, {"zz\n", -1}, {"-22\n", -1},
                          {"123456789\n", -1}, {"0x\n", -1}, {"5 0005\n", -1}, {nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no file");
        FakeRoot root;
        ASSERT_TRUE(root.ready());
        if (c.text) root.write("/sys/devices/platform/soc/soc:firmware/get_throttled", c.text);
        EXPECT_EQ(firmwareThrottled(), c.word);
    }
    struct Phrases {
        long long word;
        std::vector<std::string> phrases;
    };
    // Bits 0 to 3 are the states now, and the same four 16 bits higher are those since boot:
    // 0x50005 is 0x1 + 0x4 + 0x10000 + 0x40000, four phrases in rising order. Other bits, such as
    // the f0 in 0x100f0, say nothing. The unknown word -1 has every bit set, so it needs a check
    // of its own or it would give all eight phrases.
    const Phrases phrases[] = {
        {0, {}},
        {-1, {}},
        {0x1, {"under-voltage now"}},
        {0x2, {"ARM clock capped now"}},
        {0x4, {"throttled now"}},
        {0x8, {"soft temperature limit now"}},
        {0x10000, {"under-voltage since boot"}},
        {0x80000, {"soft temperature limit since boot"}},
        {0x50005, {"under-voltage now", "throttled now", "under-voltage since boot", "throttled since boot"}},
        {0xf000f,
         {"under-voltage now", "ARM clock capped now", "throttled now", "soft temperature limit now",
          "under-voltage since boot", "ARM clock capped since boot", "throttled since boot",
          "soft temperature limit since boot"}},
        {0x100f0, {"under-voltage since boot"}},
    };
    for (const Phrases& p : phrases) EXPECT_EQ(firmwareThrottleText(p.word), p.phrases) << p.word;
}

TEST(BenchcliDeviceTrees, RunContextReadsBeneathTheRoot) {
    struct Case {
        const char* tree;
        std::string model;
        long long minKhz, maxKhz;
        std::string governor;
    };
    // The model here is not the cluster's kind: single_cluster gives BCM2835 where readClusters
    // gives Cortex-A72. The vm tree shows no clock and no governor, so they stay 0 and empty.
    const Case cases[] = {
        {"single_cluster", "BCM2835", 600000, 1500000, "ondemand"},
        {"x86_laptop", "12th Gen Intel(R) Core(TM) i3-1215U", 400000, 4400000, "powersave"},
        {"vm", "AMD EPYC Processor", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        TreeRoot root(c.tree);
        RunContext context = currentRunContext();
        EXPECT_EQ(context.cpuModel, c.model);
        EXPECT_EQ(context.cpuMinKhz, c.minKhz);
        EXPECT_EQ(context.cpuMaxKhz, c.maxKhz);
        EXPECT_EQ(context.governor, c.governor);
    }
}

TEST(BenchcliDeviceTrees, LoadReadsBeneathTheRoot) {
    FakeRoot root;
    ASSERT_TRUE(root.ready());
    // Nothing there: unknown, which says nothing against the machine.
    MachineLoad none = sampleMachineLoad(0);
    EXPECT_EQ(none.load[0], -1);
    EXPECT_EQ(none.cpus, 0);
    EXPECT_EQ(none.allowedIdle, -1);
    EXPECT_EQ(loadProblem(none), "");
    // A copy of the files, whose times never move: the CPUs counted, none of them measured.
    root.write("/proc/loadavg", "0.52 0.40 0.31 1/123 4567\n");
    // The first line sums all the CPUs and is not one itself, so the count expected is 2, from
    // cpu0 and cpu1.
    root.write("/proc/stat", "cpu  400 0 200 9000 10 0 5 0 0 0\ncpu0 100 0 50 2250 2 0 1 0 0 0\n"
                             "cpu1 100 0 50 2250 3 0 1 0 0 0\nintr 12345 0 0\nctxt 999\n");
    MachineLoad copied = sampleMachineLoad(0);
    EXPECT_DOUBLE_EQ(copied.load[0], 0.52);
    EXPECT_DOUBLE_EQ(copied.load[2], 0.31);
    EXPECT_EQ(copied.cpus, 2);
    // With the same times in both readings no time has passed to take a share of, so the idle CPUs
    // are unknown and not counted as 0.
    EXPECT_EQ(copied.allowedIdle, -1);
    EXPECT_TRUE(copied.busyCpus.empty());
    EXPECT_EQ(loadProblem(copied), "");
    // An error number in place of the averages reads as the unknown -1, and the -22 is not passed
    // on as a load.
    root.write("/proc/loadavg", "-22\n");
    EXPECT_EQ(sampleMachineLoad(0).load[0], -1);
}

}  // namespace
