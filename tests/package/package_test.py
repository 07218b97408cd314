"""The installed tree and the Debian package as a user gets them: the three
programs with a manual page each that lists what their --help lists, the
capture service that systemd accepts and whose command captures headless,
and a .deb for the build's architecture that lintian passes without an
error or a warning.

    package_test.py BUILD_DIR [--arch=ARCH] [--emulator=PATH] [unittest arguments]

ARCH is the Debian architecture the package must have (this machine's when
not given); the emulator runs the programs of a cross build."""
import glob
import gzip
import os
import queue
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

BUILD_DIR = sys.argv.pop(1)
OPTIONS = {arg.split("=", 1)[0]: arg.split("=", 1)[1] for arg in sys.argv[1:] if arg.startswith("--") and "=" in arg}
sys.argv = [arg for arg in sys.argv if not (arg.startswith("--") and "=" in arg)]
DEB_ARCH, EMULATOR = OPTIONS.get("--arch", ""), OPTIONS.get("--emulator", "")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
from harness import Display, Pty  # noqa: E402

PROGRAMS = ["serialdots", "serialdots-send", "serialdots-render"]
UNIT = "lib/systemd/system/serialdots@.service"
INSTALLED = ([f"bin/{p}" for p in PROGRAMS] + [f"share/man/man1/{p}.1.gz" for p in PROGRAMS] +
             ["share/doc/serialdots/copyright", "share/doc/serialdots/changelog.gz", "share/doc/serialdots/NOTICES",
              UNIT, "lib/sysusers.d/serialdots.conf"])


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


def install(prefix):
    result = run(["cmake", "--install", BUILD_DIR, "--prefix", prefix])
    assert result.returncode == 0, result.stdout + result.stderr
    return prefix


def help_items(program):
    """What a program's --help lists: the words (WIDTH=n) or the flags with
    their argument (--width N), each at the start of a line."""
    text = run(([EMULATOR] if EMULATOR else []) + [os.path.join(BUILD_DIR, program), "--help"]).stdout
    words = re.findall(r"^  ([A-Z]+=\S+)", text, re.M)
    flags = re.findall(r"^  (--?[a-z][a-z-]*(?: [A-Z][A-Za-z.]*)?)(?=,|\s\s|$)", text, re.M)
    return words + flags


def unit_settings(unit_path):
    settings = {}
    with open(unit_path) as unit:
        for line in unit:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                settings.setdefault(key, []).append(value)
    return settings


def expand(command, instance, env):
    """A unit's command line as systemd runs it: %I the instance, %i it
    escaped; ${VAR} one word, $VAR split at white space."""
    escaped = run(["systemd-escape", instance]).stdout.strip()
    words = []
    for word in command.replace("%I", instance).replace("%i", escaped).split():
        if re.fullmatch(r"\$[A-Za-z_]\w*", word):
            words += env.get(word[1:], "").split()
        else:
            words.append(re.sub(r"\$\{(\w+)\}", lambda m: env.get(m.group(1), ""), word))
    return words


def read_environment_file(path, env):
    if not os.path.exists(path):
        return
    with open(path) as file:
        for line in file:
            if line.strip() and not line.lstrip().startswith("#"):
                key, value = line.strip().split("=", 1)
                env[key] = " ".join(shlex.split(value))


class Lines:
    """A pipe's lines, each waited for at most `limit` seconds: a program that
    went another way says nothing, and the test must still end."""

    def __init__(self, stream):
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line) for line in stream], daemon=True).start()

    def next(self, limit=10):
        try:
            return self.lines.get(timeout=limit)
        except queue.Empty:
            return ""


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.prefix = install(os.path.join(cls.dir.name, "usr"))

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_everything_lands_in_place(self):
        for path in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)
        for program in PROGRAMS:
            self.assertTrue(os.access(os.path.join(self.prefix, "bin", program), os.X_OK), program)
        # Outside /usr the settings stay under the prefix.
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, "etc/default/serialdots")))

    def test_the_unit_names_the_installed_program_and_settings(self):
        unit = unit_settings(os.path.join(self.prefix, UNIT))
        self.assertTrue(unit["ExecStart"][0].startswith(os.path.join(self.prefix, "bin/serialdots") + " "))
        self.assertEqual(unit["EnvironmentFile"], [f"-{self.prefix}/etc/default/serialdots",
                                                   f"-{self.prefix}/etc/serialdots/%i.conf"])

    def test_systemd_accepts_the_unit(self):
        # Documentation=man:serialdots(1) is looked up through MANPATH.
        result = run(["systemd-analyze", "verify", "serialdots@.service"],
                     cwd=os.path.join(self.prefix, os.path.dirname(UNIT)),
                     env=dict(os.environ, MANPATH=os.path.join(self.prefix, "share/man")))
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_each_manual_page_lists_what_its_help_lists(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                page = os.path.join(self.prefix, f"share/man/man1/{program}.1.gz")
                with gzip.open(page, "rt") as roff:
                    self.assertIsNone(re.search(r"@[A-Z_]+@", roff.read()), "a template marker left in the page")
                result = run(["man", "--warnings", "-l", page],
                             env=dict(os.environ, LC_ALL="C", MANWIDTH="80", MANROFFSEQ=""))
                self.assertEqual(result.stderr, "", "groff's warnings")
                items = help_items(program)
                self.assertGreater(len(items), 6, "the --help list was read")
                missing = [item for item in items if item not in result.stdout]
                self.assertEqual(missing, [], f"in {program} --help but not in its manual page")


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        result = run(["cpack", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-G", "DEB",
                      "-B", cls.dir.name])
        assert result.returncode == 0, result.stdout + result.stderr
        debs = glob.glob(os.path.join(cls.dir.name, "*.deb"))
        assert len(debs) == 1, os.listdir(cls.dir.name)
        cls.deb = debs[0]

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_lintian_finds_no_error_and_no_warning(self):
        result = run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", self.deb])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_package_is_for_the_build_architecture(self):
        arch = DEB_ARCH or run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual(self.field("Architecture"), arch)
        self.assertTrue(self.deb.endswith(f"_{arch}.deb"), self.deb)
        # dpkg-shlibdeps found the target's libraries.
        for library in ("libsdl2", "libstb0"):
            self.assertIn(library, self.field("Depends"))

    def test_files_settings_and_user(self):
        listing = run(["dpkg-deb", "-c", self.deb]).stdout
        for path in INSTALLED:
            self.assertIn(" ./usr/" + path + "\n", listing)
        self.assertIn(" ./etc/default/serialdots\n", listing)
        with tempfile.TemporaryDirectory() as control:
            self.assertEqual(run(["dpkg-deb", "-e", self.deb, control]).returncode, 0)
            with open(os.path.join(control, "conffiles")) as conffiles:
                self.assertEqual(conffiles.read().split(), ["/etc/default/serialdots"])
            with open(os.path.join(control, "postinst")) as postinst:
                self.assertIn("systemd-sysusers serialdots.conf", postinst.read())
        unit = run(["sh", "-c", f"dpkg-deb --fsys-tarfile {self.deb} | tar -xOf - ./usr/{UNIT}"]).stdout
        self.assertIn("ExecStart=/usr/bin/serialdots ", unit)
        self.assertIn("EnvironmentFile=-/etc/default/serialdots\n", unit)


class CaptureService(unittest.TestCase):
    """The unit's own commands, run as systemd would run them for an
    instance: the port check before the start, then the capture."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.prefix = install(os.path.join(self.dir.name, "usr"))
        self.unit = unit_settings(os.path.join(self.prefix, UNIT))

    def test_a_missing_port_fails_the_start(self):
        pty = Pty()
        self.addCleanup(pty.close)
        for instance, present in ((pty.path[len("/dev/"):], True), ("ttyNoSuchPort9", False)):
            with self.subTest(instance=instance):
                check = expand(self.unit["ExecStartPre"][0], instance, {})
                self.assertEqual(run(check).returncode == 0, present)

    def test_the_command_captures_headless_with_the_instance_words(self):
        display = Display()  # the service manager's environment may name a display
        self.addCleanup(display.close)
        pty = Pty()
        self.addCleanup(pty.close)
        instance = pty.path[len("/dev/"):]
        escaped = run(["systemd-escape", instance]).stdout.strip()
        os.makedirs(os.path.join(self.prefix, "etc/serialdots"))
        with open(os.path.join(self.prefix, f"etc/serialdots/{escaped}.conf"), "w") as conf:
            conf.write('SERIALDOTS_WORDS="POS=ROWS WIDTH=128"\n')
        state = os.path.join(self.dir.name, "state", instance)
        os.makedirs(state)
        env = dict(display.env, STATE_DIRECTORY=state)
        for path in self.unit["EnvironmentFile"]:
            read_environment_file(path.lstrip("-").replace("%i", escaped), env)
        for name in " ".join(self.unit["UnsetEnvironment"]).split():
            env.pop(name, None)
        command = expand(self.unit["ExecStart"][0], instance, env)
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        stdout, stderr = Lines(process.stdout), Lines(process.stderr)
        try:
            said = stderr.next() + stderr.next()
            self.assertIn(f"capturing into {state} without a window - Port: {pty.path} , Baudrate: 115200", said)
            burst = bytes((i * 37) & 0xFF for i in range(1024))
            pty.send(burst)
            line = stdout.next()
            self.assertRegex(line, r"  1024 bytes  %s/serialdots-\S+\.png\n" % re.escape(state))
            png = line.split("  ")[-1].strip()
            rendered = os.path.join(self.dir.name, "rendered.png")
            render = subprocess.run([os.path.join(BUILD_DIR, "serialdots-render"), "--layout", "ROWS", "--width",
                                     "128", "-o", rendered], input=burst, capture_output=True, timeout=60)
            self.assertEqual(render.returncode, 0, render.stderr)
            with open(png, "rb") as saved, open(rendered, "rb") as expected:
                self.assertEqual(saved.read(), expected.read(), "the instance's words were not the picture's")
            process.send_signal(signal.SIGTERM)
            self.assertEqual(process.wait(10), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


if __name__ == "__main__":
    unittest.main()
