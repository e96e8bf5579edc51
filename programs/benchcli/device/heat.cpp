/*
 * Collects what the kernel and firmware report about heat and throttling, and turns parts of it
 * into text. readHeat gathers zones, cooling devices, counters and alarms into one HeatReading;
 * zoneTexts and hottestZone work from that reading and open no files. The firmware word is apart
 * from it: firmwareThrottled reads it and firmwareThrottleText takes its bits apart. Missing
 * values travel as markers, -1000 for temperatures and -1 for counters, so test for them before
 * doing arithmetic.
 */
#include "programs/benchcli/device/heat.h"

#include <cstdio>
#include <cstdlib>

#include "programs/benchcli/device/sys_files.h"
#include "programs/benchcli/text/utf8.h"

static const std::string THERMAL = "/sys/class/thermal";
static const std::string HWMON = "/sys/class/hwmon";
// The most trip points of a zone looked at, the hottest temperature believed (millidegrees).
static const int MOST_TRIPS = 64;
static const long long HOTTEST_MILLI = 500000;

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
static bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool slowsProcessor(const CoolingDevice& device) {
    const std::string& t = device.type;
    return startsWith(t, "cpufreq-") || startsWith(t, "devfreq-") || startsWith(t, "thermal-cpufreq-") ||
           t == "Processor";
}

// A temperature file in degrees Celsius, -1000 where unknown.
static double celsiusIn(const std::string& path) {
    // 52600 becomes 52.6. Zero counts as a known temperature, while a negative number becomes
    // -1000, which no accepted reading can equal.
    long long milli = sysNumber(path);
    return milli >= 0 && milli <= HOTTEST_MILLI ? (double)milli / 1000.0 : -1000;
}

static std::string typeIn(const std::string& path) {
    std::string type = sysText(path);
    return type.empty() ? "unknown" : type;
}

static ThermalZone readZone(int number) {
    std::string folder = THERMAL + "/thermal_zone" + std::to_string(number);
    ThermalZone zone = {number, typeIn(folder + "/type"), celsiusIn(folder + "/temp"), -1000};
    for (int k = 0; k < MOST_TRIPS; k++) {
        std::string trip = folder + "/trip_point_" + std::to_string(k);
        std::string type = sysText(trip + "_type");
        if (type.empty()) break;
        double celsius = celsiusIn(trip + "_temp");
        // The first passive trip replaces the -1000 marker and later ones only lower it: trips of
        // 95, 85 and 90 leave 85. Asking for more than 0 leaves out unreadable trips, and those at
        // 0 as well.
        if (type == "passive" && celsius > 0 && (zone.passiveTripC <= -1000 || celsius < zone.passiveTripC))
            zone.passiveTripC = celsius;
    }
    return zone;
}

ThrottleCounts throttleCounts(int cpu) {
    if (cpu < 0) return {-1, -1};
    std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/thermal_throttle";
    return {sysNumber(folder + "/core_throttle_count"), sysNumber(folder + "/package_throttle_count")};
}

static bool endsWith(const std::string& text, const std::string& suffix) {
    // The size is compared first, because the subtraction would wrap round for a text shorter than
    // the suffix and compare would throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Only the throttle counters depend on cpu; a negative one leaves them at -1 while the rest is
// still read.
HeatReading readHeat(int cpu) {
    HeatReading reading;
    for (int number : numberedEntries(THERMAL, "thermal_zone")) reading.zones.push_back(readZone(number));
    for (int number : numberedEntries(THERMAL, "cooling_device")) {
        std::string folder = THERMAL + "/cooling_device" + std::to_string(number);
        reading.cooling.push_back(
            {number, typeIn(folder + "/type"), sysNumber(folder + "/cur_state"), sysNumber(folder + "/max_state")});
    }
    ThrottleCounts counts = throttleCounts(cpu);
    reading.coreThrottles = counts.core;
    reading.packageThrottles = counts.package;
    for (int number : numberedEntries(HWMON, "hwmon")) {
        std::string folder = HWMON + "/hwmon" + std::to_string(number);
        std::string name = sysText(folder + "/name");
        if (name.empty()) name = "hwmon" + std::to_string(number);
        for (const std::string& file : folderEntries(folder))
            if (endsWith(file, "_alarm") && sysNumber(folder + "/" + file) > 0) reading.alarms.push_back(name + " " + file);
    }
    return reading;
}

std::vector<std::string> zoneTexts(const HeatReading& reading) {
    std::vector<std::string> texts;
    for (const ThermalZone& z : reading.zones) {
        char temperature[32] = "unknown";
        if (z.celsius > -1000) snprintf(temperature, sizeof temperature, "%.1f", z.celsius);
        texts.push_back(validUtf8(z.type) + " " + temperature);
    }
    return texts;
}

// Zones without a temperature are skipped. The comparison is strict, so of two equally hot zones
// the earlier one is kept.
int hottestZone(const HeatReading& reading) {
    int hottest = -1;
    for (size_t i = 0; i < reading.zones.size(); i++)
        if (reading.zones[i].celsius > -1000 && (hottest < 0 || reading.zones[i].celsius > reading.zones[hottest].celsius))
            hottest = (int)i;
    return hottest;
}

long long firmwareThrottled() {
    std::string text = sysText("/sys/devices/platform/soc/soc:firmware/get_throttled");
    // The prefix is optional: "0x50005" and "50005" give the same word.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    // At most eight hex digits are accepted, so the value fits in 32 bits and is not negative.
    // That keeps -1 free to mean no word.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return -1;
    return strtoll(text.c_str(), nullptr, 16);
}

// Bits 0 to 3 hold the present causes and bits 16 to 19 the same causes since boot. 0x50005 has
// bits 0, 2, 16 and 18 set, which gives under-voltage now, throttled now, and then both again
// since boot.
std::vector<std::string> firmwareThrottleText(long long word) {
    static const char* const causes[] = {"under-voltage", "ARM clock capped", "throttled", "soft temperature limit"};
    std::vector<std::string> phrases;
    if (word <= 0) return phrases;
    for (int bit = 0; bit < 4; bit++)
        if (word & (1LL << bit)) phrases.push_back(std::string(causes[bit]) + " now");
    for (int bit = 0; bit < 4; bit++)
        if (word & (1LL << (16 + bit))) phrases.push_back(std::string(causes[bit]) + " since boot");
    return phrases;
}
