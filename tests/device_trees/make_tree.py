#!/usr/bin/python3
"""Writes the fake device trees the tests read through BENCH565_DEVICE_ROOT: a copy of the parts
of /sys and /proc a board's kernel shows, in the shapes real kernels give them (cpuN/cpufreq a
link to ../cpufreq/policyM, related_cpus "4 5", kHz and millidegrees, a -22 or an empty file
where a sensor or a statistic is missing).

  make_tree.py NAME OUT [--cpus LIST] [--hot]   write the tree NAME into the folder OUT
  make_tree.py --check FOLDER                   check that FOLDER holds exactly the trees below

NAME: big_little, single_cluster, x86_laptop, vm. --cpus puts big_little's CPUs
on the given CPU numbers ("2,5" or "0-7"; at least two): the first half (at least one) are the
little cluster, the rest the big one, in two policies where it has two CPUs or more; so that a
test can pin a run to CPUs its machine allows. --hot makes big_little a hot board: a big core's
zone above its passive trip and its cooling device at work. The checked-in trees are this
script's output with the default numbering.
"""

import os
import sys

TREES = ("big_little", "single_cluster", "x86_laptop", "vm")
CPU = "sys/devices/system/cpu"


def cpu_list(cpus):
    """The kernel's CPU list: 0-3,6."""
    parts, i = [], 0
    while i < len(cpus):
        j = i
        while j + 1 < len(cpus) and cpus[j + 1] == cpus[j] + 1:
            j += 1
        parts.append(str(cpus[i]) if i == j else "%d-%d" % (cpus[i], cpus[j]))
        i = j + 1
    return ",".join(parts)


def parse_cpus(text):
    """"0-3,6" -> [0, 1, 2, 3, 6]; ValueError for anything else."""
    cpus = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        if not first.isdigit() or (last and not last.isdigit()):
            raise ValueError("'%s' is not a CPU list such as 0-3,6" % text)
        a, b = int(first), int(last or first)
        if b < a or b > 65535:
            raise ValueError("'%s' is not a CPU list such as 0-3,6" % text)
        cpus.extend(range(a, b + 1))
    if len(set(cpus)) != len(cpus):
        raise ValueError("'%s' names a CPU twice" % text)
    return sorted(cpus)


class Tree:
    """Files (path -> text) and links (path -> target)."""

    def __init__(self):
        self.files, self.links = {}, {}

    def file(self, path, text):
        self.files[path] = text if text == "" or text.endswith("\n") else text + "\n"

    def link(self, path, target):
        self.links[path] = target


def add_policy(tree, first, cpus, min_khz, max_khz, cur_khz, governor, driver, frequencies, times):
    folder = "%s/cpufreq/policy%d" % (CPU, first)
    tree.file(folder + "/related_cpus", " ".join(map(str, cpus)))
    tree.file(folder + "/affected_cpus", " ".join(map(str, cpus)))
    tree.file(folder + "/cpuinfo_min_freq", str(min_khz))
    tree.file(folder + "/cpuinfo_max_freq", str(max_khz))
    tree.file(folder + "/scaling_min_freq", str(min_khz))
    tree.file(folder + "/scaling_max_freq", str(max_khz))
    tree.file(folder + "/scaling_cur_freq", str(cur_khz))
    tree.file(folder + "/scaling_governor", governor)
    tree.file(folder + "/scaling_driver", driver)
    if frequencies:
        tree.file(folder + "/scaling_available_frequencies", " ".join(map(str, frequencies)) + " ")
    if times is not None:
        tree.file(folder + "/stats/time_in_state", "".join("%d %d\n" % pair for pair in times))
    for cpu in cpus:
        tree.link("%s/cpu%d/cpufreq" % (CPU, cpu), "../cpufreq/policy%d" % first)


def add_zone(tree, number, kind, temp, trips):
    folder = "sys/devices/virtual/thermal/thermal_zone%d" % number
    tree.file(folder + "/type", kind)
    tree.file(folder + "/temp", temp)
    for k, (milli, trip_type) in enumerate(trips):
        tree.file(folder + "/trip_point_%d_temp" % k, str(milli))
        tree.file(folder + "/trip_point_%d_type" % k, trip_type)
    tree.link("sys/class/thermal/thermal_zone%d" % number, "../../devices/virtual/thermal/thermal_zone%d" % number)


def add_cooling(tree, number, kind, state, most):
    folder = "sys/devices/virtual/thermal/cooling_device%d" % number
    tree.file(folder + "/type", kind)
    tree.file(folder + "/cur_state", str(state))
    tree.file(folder + "/max_state", str(most))
    tree.link("sys/class/thermal/cooling_device%d" % number, "../../devices/virtual/thermal/cooling_device%d" % number)


def add_cpus(tree, cpus):
    for name in ("online", "present", "possible"):
        tree.file("%s/%s" % (CPU, name), cpu_list(cpus))


def arm_cpuinfo(parts):
    """/proc/cpuinfo of an arm64 kernel: per processor, its implementer and part."""
    blocks = []
    for cpu, part in parts:
        blocks.append("processor\t: %d\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd evtstrm aes pmull sha1 sha2 crc32 cpuid\n"
                      "CPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x%d\nCPU part\t: 0x%03x\n"
                      "CPU revision\t: %d\n" % (cpu, 2 if part == 0xd05 else 4 if part == 0xd0b else 0, part,
                                                0 if part != 0xd08 else 3))
    return "\n".join(blocks) + "\n"


def big_little(cpus=None, hot=False):
    """An eight-core big.LITTLE board: four Cortex-A55 in policy0, two pairs of Cortex-A76 in
    policy4 and policy6; seven thermal zones, the NPU's sensor off (-22), the second big
    policy without statistics (an empty time_in_state)."""
    cpus = cpus or list(range(8))
    little = cpus[:max(1, len(cpus) // 2)]
    big = cpus[len(little):]
    bigs = [big[:len(big) // 2], big[len(big) // 2:]] if len(big) >= 2 else [big]
    tree = Tree()
    add_cpus(tree, cpus)
    for cpu in cpus:
        tree.file("%s/cpu%d/cpu_capacity" % (CPU, cpu), "414" if cpu in little else "1024")
    little_khz = [408000, 600000, 816000, 1008000, 1200000, 1416000, 1608000, 1800000]
    big_khz = little_khz + [2016000, 2208000, 2256000, 2304000, 2352000, 2400000]
    add_policy(tree, little[0], little, 408000, 1800000, 1416000, "schedutil", "cpufreq-dt", little_khz,
               [(khz, 100 * (i + 1)) for i, khz in enumerate(little_khz)])
    add_policy(tree, bigs[0][0], bigs[0], 408000, 2400000, 2400000, "schedutil", "cpufreq-dt", big_khz,
               [(khz, 0 if khz < 1008000 else 50 * (i + 1)) for i, khz in enumerate(big_khz)])
    if len(bigs) > 1:
        add_policy(tree, bigs[1][0], bigs[1], 408000, 2400000, 2208000, "performance", "cpufreq-dt", big_khz, [])
    zones = [("package-thermal", "45230", [(115000, "critical")]),
             ("bigcore0-thermal", "86500" if hot else "47100", [(85000, "passive"), (115000, "critical")]),
             ("bigcore2-thermal", "46250", [(85000, "passive"), (115000, "critical")]),
             ("littlecore-thermal", "44375", [(85000, "passive"), (115000, "critical")]),
             ("center-thermal", "43500", [(85000, "passive"), (115000, "critical")]),
             ("gpu-thermal", "42600", [(85000, "passive"), (115000, "critical")]),
             ("npu-thermal", "-22", [(85000, "passive"), (115000, "critical")])]
    for number, (kind, temp, trips) in enumerate(zones):
        add_zone(tree, number, kind, temp, trips)
    add_cooling(tree, 0, "cpufreq-cpu%d" % little[0], 0, 7)
    for number, policy in enumerate(bigs, 1):
        add_cooling(tree, number, "cpufreq-cpu%d" % policy[0], 3 if hot and number == 1 else 0, 13)
    tree.file("proc/cpuinfo", arm_cpuinfo([(cpu, 0xd05 if cpu in little else 0xd0b) for cpu in cpus]))
    return tree


def single_cluster():
    """A Raspberry Pi 4: one policy of four Cortex-A72, cpu-thermal, the firmware's throttle
    word (under-voltage and throttling, now and since boot), the rpi_volt alarm, a fan."""
    tree = Tree()
    cpus = [0, 1, 2, 3]
    add_cpus(tree, cpus)
    for cpu in cpus:
        tree.file("%s/cpu%d/cpu_capacity" % (CPU, cpu), "1024")
    khz = [600000, 700000, 800000, 900000, 1000000, 1100000, 1200000, 1300000, 1400000, 1500000]
    add_policy(tree, 0, cpus, 600000, 1500000, 1500000, "ondemand", "cpufreq-dt", khz,
               [(600000, 51234), (700000, 310), (800000, 220), (900000, 180), (1000000, 160), (1100000, 150),
                (1200000, 140), (1300000, 130), (1400000, 120), (1500000, 8800)])
    add_zone(tree, 0, "cpu-thermal", "61835", [(110000, "critical")])
    add_cooling(tree, 0, "pwm-fan", 2, 4)
    tree.file("sys/devices/platform/soc/soc:firmware/get_throttled", "50005")
    tree.file("sys/devices/platform/soc/soc:firmware/raspberrypi-hwmon/hwmon/hwmon0/name", "rpi_volt")
    tree.file("sys/devices/platform/soc/soc:firmware/raspberrypi-hwmon/hwmon/hwmon0/in0_lcrit_alarm", "1")
    tree.link("sys/class/hwmon/hwmon0", "../../devices/platform/soc/soc:firmware/raspberrypi-hwmon/hwmon/hwmon0")
    tree.file("proc/cpuinfo", arm_cpuinfo([(cpu, 0xd08) for cpu in cpus]) +
              "Hardware\t: BCM2835\nRevision\t: c03111\nSerial\t\t: 10000000a1b2c3d4\n"
              "Model\t\t: Raspberry Pi 4 Model B Rev 1.1\n")
    return tree


def x86_laptop():
    """A hybrid Intel laptop (2 P-cores with two threads each, 4 E-cores): intel_pstate, a
    policy per CPU, thermal_throttle counters (one CPU's package counter empty), x86_pkg_temp
    with its trips at 0 (not set), acpitz, TCPU above its passive trip, coretemp, Processor
    cooling devices (one at work)."""
    tree = Tree()
    cpus = list(range(8))
    add_cpus(tree, cpus)
    tree.file("sys/devices/cpu_core/cpus", "0-3")
    tree.file("sys/devices/cpu_atom/cpus", "4-7")
    tree.file(CPU + "/intel_pstate/status", "active")
    tree.file(CPU + "/intel_pstate/no_turbo", "0")
    for cpu in cpus:
        performance = cpu < 4
        add_policy(tree, cpu, [cpu], 400000, 4400000 if performance else 3300000,
                   [3912000, 1200000, 2800000, 400000, 1800000, 2100000, 900000, 3300000][cpu], "powersave",
                   "intel_pstate", None, None)
        folder = "%s/cpu%d/thermal_throttle" % (CPU, cpu)
        tree.file(folder + "/core_throttle_count", str([12, 12, 3, 3, 0, 0, 0, 0][cpu]))
        tree.file(folder + "/package_throttle_count", "" if cpu == 7 else "40")
    add_zone(tree, 0, "acpitz", "52000", [(95000, "passive"), (103000, "critical")])
    add_zone(tree, 1, "TCPU", "97000", [(95000, "passive"), (100000, "critical")])
    add_zone(tree, 2, "x86_pkg_temp", "63000", [(0, "passive"), (0, "passive")])
    for number in range(4):
        add_cooling(tree, number, "Processor", 1 if number == 2 else 0, 3)
    add_cooling(tree, 4, "intel_powerclamp", 0, 50)
    add_cooling(tree, 5, "TCC Offset", 0, 63)
    hwmon = "sys/devices/platform/coretemp.0/hwmon/hwmon3"
    tree.file(hwmon + "/name", "coretemp")
    tree.file(hwmon + "/temp1_label", "Package id 0")
    tree.file(hwmon + "/temp1_input", "63000")
    tree.file(hwmon + "/temp1_crit", "100000")
    tree.file(hwmon + "/temp1_crit_alarm", "0")
    tree.link("sys/class/hwmon/hwmon3", "../../devices/platform/coretemp.0/hwmon/hwmon3")
    blocks = []
    for cpu in cpus:
        blocks.append("processor\t: %d\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 154\n"
                      "model name\t: 12th Gen Intel(R) Core(TM) i3-1215U\nstepping\t: 4\ncpu MHz\t\t: %.3f\n"
                      "cache size\t: 10240 KB\n" % (cpu, [3912.0, 1200.0, 2800.0, 400.0, 1800.0, 2100.0, 900.0,
                                                         3300.0][cpu]))
    tree.file("proc/cpuinfo", "\n".join(blocks) + "\n")
    return tree


def vm():
    """A virtual machine: four CPUs, no cpufreq, no thermal zone, a nominal "cpu MHz"."""
    tree = Tree()
    cpus = [0, 1, 2, 3]
    add_cpus(tree, cpus)
    for cpu in cpus[1:]:
        tree.file("%s/cpu%d/online" % (CPU, cpu), "1")
    blocks = []
    for cpu in cpus:
        blocks.append("processor\t: %d\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\nmodel\t\t: 1\n"
                      "model name\t: AMD EPYC Processor\nstepping\t: 1\ncpu MHz\t\t: 2445.412\n"
                      "cache size\t: 512 KB\nflags\t\t: fpu vme de pse tsc msr pae mce cx8 apic hypervisor\n" % cpu)
    tree.file("proc/cpuinfo", "\n".join(blocks) + "\n")
    return tree


def build(name, cpus=None, hot=False):
    if name == "big_little":
        return big_little(cpus, hot)
    if cpus or hot:
        raise ValueError("--cpus and --hot are for big_little only")
    return {"single_cluster": single_cluster, "x86_laptop": x86_laptop, "vm": vm}[name]()


def write(tree, out):
    for path, text in sorted(tree.files.items()):
        target = os.path.join(out, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)
    for path, target in sorted(tree.links.items()):
        where = os.path.join(out, path)
        os.makedirs(os.path.dirname(where), exist_ok=True)
        os.symlink(target, where)


def differences(tree, folder):
    """What differs between the tree and the folder, as lines."""
    found = []
    seen = set()
    for base, dirs, files in os.walk(folder):
        for name in sorted(dirs + files):
            full = os.path.join(base, name)
            rel = os.path.relpath(full, folder)
            if os.path.islink(full):
                seen.add(rel)
                if tree.links.get(rel) != os.readlink(full):
                    found.append("%s: a link to %s, expected %s" % (rel, os.readlink(full), tree.links.get(rel)))
            elif os.path.isfile(full):
                seen.add(rel)
                with open(full, encoding="utf-8") as f:
                    text = f.read()
                if tree.files.get(rel) != text:
                    found.append("%s: %r, expected %r" % (rel, text, tree.files.get(rel)))
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(base, d))]
    for rel in sorted(set(tree.files) | set(tree.links)):
        if rel not in seen:
            found.append("%s: missing" % rel)
    return found


def fail(message):
    sys.stderr.write("make_tree.py: %s\n" % message)
    sys.exit(2)


def main(args):
    if len(args) == 2 and args[0] == "--check":
        bad = 0
        for name in TREES:
            for line in differences(build(name), os.path.join(args[1], name)):
                print("%s/%s" % (name, line))
                bad += 1
        extra = sorted(set(os.listdir(args[1])) - set(TREES) - {"make_tree.py", "__pycache__"})
        for name in extra:
            print("%s: not a tree this script makes" % name)
            bad += 1
        print("%d difference(s)" % bad if bad else "every tree is what make_tree.py writes")
        return 1 if bad else 0
    cpus, hot, positional = None, False, []
    i = 0
    while i < len(args):
        if args[i] == "--cpus" and i + 1 < len(args):
            try:
                cpus = parse_cpus(args[i + 1])
            except ValueError as e:
                fail("--cpus: %s" % e)
            if len(cpus) < 2:
                fail("--cpus: a big.LITTLE tree needs two CPUs at the least")
            i += 2
        elif args[i] == "--hot":
            hot = True
            i += 1
        elif args[i].startswith("-"):
            fail("unknown option '%s' (see the top of this file)" % args[i])
        else:
            positional.append(args[i])
            i += 1
    if len(positional) != 2 or positional[0] not in TREES:
        fail("usage: make_tree.py NAME OUT [--cpus LIST] [--hot], NAME one of %s" % ", ".join(TREES))
    name, out = positional
    if os.path.lexists(out) and not (os.path.isdir(out) and not os.path.islink(out) and not os.listdir(out)):
        fail("%s: exists and is not an empty folder" % out)
    try:
        write(build(name, cpus, hot), out)
    except ValueError as e:
        fail(str(e))
    except OSError as e:
        fail("%s: %s" % (out, e.strerror))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
