"""The fleet playbook's screen output (the top of the checkout's ansible.cfg chooses it): one line
per host and step that did something on the host or failed, the reports' lines, and the recap;
the whole output of Ansible's default callback goes to a log file beside the results."""

import os

from ansible import context
from ansible.plugins.callback.default import CallbackModule as DefaultCallback
from ansible.utils.display import Display

DOCUMENTATION = """
    name: bench565
    type: stdout
    short_description: one line per host and step of the fleet playbook, the whole output in a file
    description:
      - One line per host and step that did something on the host or failed, the report
        tool's lines and the recap; the whole default output in the log file.
    extends_documentation_fragment:
      - default_callback
      - result_format_callback
    options:
      log:
        description: The file of the whole output (default ansible.log in the run's results folder).
        env:
          - name: BENCH565_FLEET_LOG
        ini:
          - section: bench565
            key: log
"""

# What is never shown on the screen: the playbook's own bookkeeping.
QUIET_ACTIONS = {"set_fact", "ansible.builtin.set_fact", "include_tasks", "ansible.builtin.include_tasks",
                 "import_tasks", "ansible.builtin.import_tasks", "meta", "ansible.builtin.meta"}
SCREEN = Display()


class LogDisplay:
    """What the default callback shows, written to a file instead of the screen."""

    def __init__(self, path):
        self.path = path
        self.file = None

    def _write(self, text):
        if self.file is None:
            os.makedirs(os.path.dirname(self.path) or ".", exist_ok=True)
            self.file = open(self.path, "w", encoding="utf-8", errors="backslashreplace")
        self.file.write(text + "\n")
        self.file.flush()

    def display(self, msg, *args, **kwargs):
        if not kwargs.get("screen_only"):
            self._write(msg)

    def banner(self, msg, *args, **kwargs):
        msg = msg.strip()
        self._write("\n%s %s" % (msg, "*" * max(3, 79 - len(msg))))

    def verbose(self, msg, host=None, caplevel=2):
        if SCREEN.verbosity > caplevel:
            self._write(msg if host is None else "<%s> %s" % (host, msg))

    def v(self, msg, host=None):
        self.verbose(msg, host, 0)

    def vv(self, msg, host=None):
        self.verbose(msg, host, 1)

    def vvv(self, msg, host=None):
        self.verbose(msg, host, 2)

    def vvvv(self, msg, host=None):
        self.verbose(msg, host, 3)

    def warning(self, msg, *args, **kwargs):
        self._write("[WARNING]: %s" % msg)

    def deprecated(self, msg, *args, **kwargs):
        self._write("[DEPRECATION WARNING]: %s" % msg)

    def error(self, msg, *args, **kwargs):
        self._write("ERROR! %s" % msg)

    def __getattr__(self, name):
        return getattr(SCREEN, name)


def _part(result, name):
    """A part of a task result (task, host, result), by the names of older and newer Ansible."""
    value = getattr(result, name, None)
    return value if value is not None else getattr(result, "_" + name)


def _one_line(text):
    lines = [line.strip() for line in str(text).splitlines() if line.strip()]
    return " / ".join(lines) if lines else ""


class CallbackModule(DefaultCallback):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "stdout"
    CALLBACK_NAME = "bench565"

    def __init__(self):
        super().__init__()
        self._log = None
        self._names = {}

    def set_options(self, *args, **kwargs):
        super().set_options(*args, **kwargs)
        path = self.get_option("log")
        if not path:
            extra = {}
            for given in context.CLIARGS.get("extra_vars", ()):
                given = given.strip()
                if given.startswith("bench565_results="):
                    extra["bench565_results"] = given.split("=", 1)[1]
                elif given.startswith("{"):
                    try:
                        import json
                        extra.update(json.loads(given))
                    except ValueError:
                        pass
            path = os.path.join(str(extra.get("bench565_results", "fleet-results")), "ansible.log")
        self._log = LogDisplay(os.path.abspath(path))
        self._display = self._log

    def _show(self, result, what):
        task, host = _part(result, "task"), _part(result, "host")
        if task.action in QUIET_ACTIONS:
            return
        # The name as the task's result has it, its templates filled in.
        fields = getattr(result, "task_fields", None) or getattr(result, "_task_fields", None) or {}
        name = str(fields.get("name") or task.get_name()).strip()
        if "{{" in name:  # a loop's result: the name as the task's start showed it
            name = self._names.get(task._uuid, name)
        delegated = _part(result, "result").get("_ansible_delegated_vars") or task.delegate_to
        # What the host did and what failed; of the steps that changed nothing, those whose
        # outcome matters (bench565_shown: verify); of the local steps, the report's.
        if what == "ok" and not task.vars.get("bench565_shown"):
            return
        if delegated and what in ("ok", "changed") and not task.run_once:
            return
        SCREEN.display("%s: %s: %s" % (host.get_name() if not task.run_once else "all", name, what))

    def v2_playbook_on_start(self, playbook):
        super().v2_playbook_on_start(playbook)
        SCREEN.display("the whole output: %s" % self._log.path)

    def v2_playbook_on_task_start(self, task, is_conditional):
        # The play's strategy fills in the name's templates for this call only.
        self._names[task._uuid] = task.get_name().strip()
        super().v2_playbook_on_task_start(task, is_conditional)

    def v2_playbook_on_play_start(self, play):
        super().v2_playbook_on_play_start(play)
        SCREEN.display("PLAY [%s]" % play.get_name().strip())

    def v2_runner_on_ok(self, result):
        super().v2_runner_on_ok(result)
        task, data = _part(result, "task"), _part(result, "result")
        if task.action in ("debug", "ansible.builtin.debug"):
            said = data.get("msg", "")
            for line in (said if isinstance(said, list) else [said]):
                self._show(result, _one_line(line))
        else:
            self._show(result, "changed" if data.get("changed") else "ok")

    def v2_runner_on_failed(self, result, ignore_errors=False):
        super().v2_runner_on_failed(result, ignore_errors)
        data = _part(result, "result")
        self._show(result, ("failed (ignored): " if ignore_errors else "FAILED: ") + _one_line(data.get("msg", "failed")))

    def v2_playbook_on_stats(self, stats):
        super().v2_playbook_on_stats(stats)
        self._display = SCREEN
        try:
            super().v2_playbook_on_stats(stats)
        finally:
            self._display = self._log
