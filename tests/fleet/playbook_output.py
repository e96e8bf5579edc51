"""Reading what ansible-playbook printed (its default output), for the fleet tests."""

import json
import re


def tasks(text):
    """{task name: [(status, host), ...]} of a playbook's output, every batch's together."""
    found, name = {}, None
    for line in text.splitlines():
        m = re.match(r"TASK \[(.*)\] \*+$", line)
        if m:
            name = m.group(1)
            found.setdefault(name, [])
            continue
        m = re.match(r"(ok|changed|skipping|fatal|failed): \[([a-z]+)", line)
        if m and name:
            found[name].append((m.group(1), m.group(2)))
    return found


def recap(text):
    """{host: {counter: value}} of the play recap at the end of the output."""
    lines = text[text.rindex("PLAY RECAP"):].splitlines()[1:]
    return {l.split()[0]: dict(re.findall(r"(\w+)=(\d+)", l)) for l in lines if "=" in l}


def failures_named(text):
    """{host: message} of the hosts the last play failed, from its "fatal: [host]: FAILED! => {...}" lines."""
    found = {}
    for line in text[text.index("PLAY [Report on the hosts]"):].splitlines():
        m = re.match(r"fatal: \[(\w+)\]: FAILED! => (\{.*\})$", line)
        if m:
            found[m.group(1)] = json.loads(m.group(2))["msg"]
    return found


def failure_of(text, host):
    """The message the last play failed the host with (any inventory name, a newline in it
    too), or None."""
    mark = "fatal: [%s]: FAILED! => " % host
    last = text[text.index("PLAY [Report on the hosts]"):]
    if mark not in last:
        return None
    return json.loads(last[last.index(mark) + len(mark):].split("\n", 1)[0])["msg"]


def shown(text, task):
    """{host: message} of a debug task's "ok: [host] => {"msg": ...}" results, every batch's."""
    found, inside = {}, False
    lines = text.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"TASK \[(.*)\] \*+$", line)
        if m or line.startswith("PLAY "):
            inside = bool(m) and m.group(1) == task
            continue
        m = re.match(r"ok: \[(.+)\] => \{$", line)
        if inside and m:
            end = lines.index("}", i)
            found[m.group(1)] = json.loads("{" + "".join(lines[i + 1:end]) + "}")["msg"]
    return found
