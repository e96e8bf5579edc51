// Heat and throttling: the thermal zones, the cooling devices, a core's thermal throttle
// counters, the hwmon alarms a board shows, and the Raspberry Pi firmware's throttle word.
#pragma once

#include <string>
#include <vector>

struct ThermalZone {
    int number;            // thermal_zoneN
    std::string type;      // "bigcore0-thermal", "x86_pkg_temp", "cpu-thermal"; "unknown"
    double celsius;        // temp / 1000; -1000 where unknown
    double passiveTripC;   // the lowest trip point of type "passive"; -1000 where none
};

struct CoolingDevice {
    int number;            // cooling_deviceN
    std::string type;      // "cpufreq-cpu4", "Processor", "fan"; "unknown"
    long long state, maxState;  // cur_state, max_state; -1 where unknown
};

// Whether a cooling device of this type slows a processor (cpufreq-*, devfreq-*, Processor,
// thermal-cpufreq-*) rather than cooling it (a fan).
bool slowsProcessor(const CoolingDevice& device);

struct HeatReading {
    std::vector<ThermalZone> zones;
    std::vector<CoolingDevice> cooling;
    long long coreThrottles, packageThrottles;  // thermal_throttle/*_throttle_count of the CPU; -1 unknown
    std::vector<std::string> alarms;            // hwmon alarms set: "rpi_volt in0_lcrit_alarm"
                                                // (the hwmon's name, else "hwmonN"; *_alarm files
                                                // that read 1 or more), in order
};

// The heat as seen from 'cpu' (its throttle counters), every zone, device and alarm. A zone's
// temperature is known from 0 to 500 °C (a file that reads below or above it, -22 or text is
// none); its trips are trip_point_K_* for K from 0 up to the first missing one.
HeatReading readHeat(int cpu);

// The zones as the files record them: "bigcore0-thermal 52.6", "TYPE unknown" (the type valid
// UTF-8).
std::vector<std::string> zoneTexts(const HeatReading& reading);

// The CPU's thermal_throttle counters alone (core, package); -1 each where unknown.
struct ThrottleCounts {
    long long core, package;
};
ThrottleCounts throttleCounts(int cpu);

// The hottest zone's index in reading.zones, -1 where no zone has a temperature.
int hottestZone(const HeatReading& reading);

// The firmware's throttle word (/sys/devices/platform/soc/soc:firmware/get_throttled, hex);
// -1 where there is none. Newer kernels log a warning for each read: a run reads it once.
long long firmwareThrottled();

// The word's bits as phrases: "under-voltage now", "ARM clock capped now", "throttled now",
// "soft temperature limit now", and the same "since boot"; none for 0 or -1.
std::vector<std::string> firmwareThrottleText(long long word);
