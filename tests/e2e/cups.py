"""A private print server for tests: its own cupsd with its own configuration,
on a loopback port and a Unix socket, with a queue that writes each job as a
PDF file into a folder the test reads.

    with PrintServer() as cups:
        run_program(env=cups.env(base_env))
        pdf = cups.wait_for_output()

Nothing here touches the machine's own print setup. SilentServer is a print
server that hangs: it takes every connection and never answers. HoldingProxy
stands between a client and a PrintServer and holds back each document sent
to it until the test lets it through.
"""

import os
import select
import shutil
import socket
import subprocess
import tempfile
import threading
import time

CUPSD = "/usr/sbin/cupsd"
PDF_PPD = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"
QUEUE = "testpdf"


class PrintServerError(RuntimeError):
    pass


def _free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PrintServer:
    """default: make the PDF queue the server's default destination (False
    leaves the server with the queue but without a default).
    accepting: False makes the queue reject new jobs.
    enabled: False stops the queue (jobs are held, not printed).
    device_uri: where the queue sends its output instead of the PDF file,
    for a device that cannot be written."""

    def __init__(self, default=True, accepting=True, enabled=True, device_uri=None):
        self.default = default
        self.accepting = accepting
        self.enabled = enabled
        self.device_uri = device_uri
        self.root = None
        self.cupsd = None

    # --- paths -------------------------------------------------------------

    @property
    def socket_path(self):
        return os.path.join(self.root, "cups.sock")

    @property
    def out_dir(self):
        return os.path.join(self.root, "out")

    @property
    def output(self):
        return os.path.join(self.out_dir, "job.pdf")

    @property
    def home(self):
        # A private HOME without ~/.cups/lpoptions, so no client-side
        # default sneaks in.
        return os.path.join(self.root, "home")

    def env(self, base=None):
        """The environment a client of this server needs: the server's socket,
        a private HOME, and no client-side default destination."""
        env = dict(os.environ if base is None else base)
        for name in ("PRINTER", "LPDEST", "CUPS_USER"):
            env.pop(name, None)
        env["CUPS_SERVER"] = self.socket_path
        env.setdefault("HOME", self.home)
        return env

    # --- life cycle ----------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        # Filters run as user lp, so every folder up to the spool must be
        # searchable by lp: a mkdtemp folder is 0700.
        self.root = tempfile.mkdtemp(prefix="brv-cups-")
        os.chmod(self.root, 0o755)
        for sub in ("etc", "spool", "spool/tmp", "cache", "state", "log", "home"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
            os.chmod(os.path.join(self.root, sub), 0o755)
        os.makedirs(self.out_dir)
        os.chmod(self.out_dir, 0o777)
        os.chmod(os.path.join(self.root, "spool/tmp"), 0o1777)
        self._write_config(_free_loopback_port())
        self._log = open(os.path.join(self.root, "log", "cupsd.out"), "wb")
        self.cupsd = subprocess.Popen(
            [CUPSD, "-f", "-c", self._etc("cupsd.conf"), "-s", self._etc("cups-files.conf")],
            stdout=self._log, stderr=subprocess.STDOUT, env=self._admin_env())
        try:
            self._wait_running()
            self._add_queue()
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.cupsd is not None:
            if self.cupsd.poll() is None:
                self.cupsd.terminate()
                try:
                    self.cupsd.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    self.cupsd.kill()
                    self.cupsd.wait()
            self.cupsd = None
            self._log.close()
        if self.root and not os.environ.get("BRV_KEEP_CUPS"):
            shutil.rmtree(self.root, ignore_errors=True)

    # --- administration ---------------------------------------------------

    def lp(self, *args, check=True):
        """Run a CUPS command-line tool against this server."""
        r = subprocess.run(list(args), env=self._admin_env(), capture_output=True, text=True,
                           timeout=60)
        if check and r.returncode != 0:
            raise PrintServerError("%s failed: %s%s\n%s" % (
                " ".join(args), r.stdout, r.stderr, self.error_log()))
        return r.stdout

    def jobs(self):
        """Lines of lpstat for every job not yet completed."""
        return [l for l in self.lp("lpstat", "-o", check=False).splitlines() if l.strip()]

    def completed_jobs(self):
        return [l for l in self.lp("lpstat", "-W", "completed", "-o", check=False).splitlines()
                if l.strip()]

    def all_jobs(self):
        """Lines of lpstat for every job, whatever its state."""
        return [l for l in self.lp("lpstat", "-W", "all", "-o", check=False).splitlines()
                if l.strip()]

    def wait_for_output(self, timeout=120):
        """Wait until no job is pending and the PDF file is written; return its
        path. A job that fails leaves no file and raises."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.jobs() and os.path.exists(self.output) and os.path.getsize(self.output) > 0:
                return self.output
            time.sleep(0.1)
        raise PrintServerError("no printout within %ss; jobs: %s\n%s" % (
            timeout, self.jobs(), self.error_log()))

    def error_log(self):
        try:
            with open(os.path.join(self.root, "log", "error_log"), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    # --- inside ------------------------------------------------------------

    def _etc(self, name):
        return os.path.join(self.root, "etc", name)

    def _admin_env(self):
        env = dict(os.environ)
        for name in ("PRINTER", "LPDEST"):
            env.pop(name, None)
        env["CUPS_SERVER"] = self.socket_path
        env["HOME"] = self.home
        return env

    def _write_config(self, port):
        r = self.root
        with open(self._etc("cups-files.conf"), "w") as f:
            f.write("\n".join([
                "ServerRoot %s/etc" % r,
                "RequestRoot %s/spool" % r,
                "TempDir %s/spool/tmp" % r,
                "CacheDir %s/cache" % r,
                "StateDir %s/state" % r,
                "AccessLog %s/log/access_log" % r,
                "ErrorLog %s/log/error_log" % r,
                "PageLog %s/log/page_log" % r,
                "Printcap %s/etc/printcap" % r,
                "ServerBin /usr/lib/cups",
                "DataDir /usr/share/cups",
                "FileDevice Yes",
                "SystemGroup root",
                ""]))
        with open(self._etc("cupsd.conf"), "w") as f:
            f.write("\n".join([
                "LogLevel info",
                "Listen 127.0.0.1:%d" % port,
                "Listen %s" % self.socket_path,
                "Browsing No",
                "DefaultAuthType None",
                "WebInterface No",
                "ErrorPolicy abort-job",
                "<Location />",
                "  Order allow,deny",
                "  Allow 127.0.0.1",
                "  Allow @LOCAL",
                "</Location>",
                ""]))

    def _wait_running(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.cupsd.poll() is not None:
                raise PrintServerError("cupsd ended at start:\n" + self.error_log())
            r = subprocess.run(["lpstat", "-r"], env=self._admin_env(), capture_output=True,
                               text=True)
            if r.returncode == 0 and "not running" not in r.stdout and "running" in r.stdout:
                return
            time.sleep(0.05)
        raise PrintServerError("cupsd did not come up:\n" + self.error_log())

    def _add_queue(self):
        uri = self.device_uri or "file://" + self.output
        self.lp("lpadmin", "-p", QUEUE, "-E", "-v", uri, "-P", PDF_PPD)
        if self.default:
            self.lp("lpadmin", "-d", QUEUE)
        if not self.accepting:
            self.lp("cupsreject", QUEUE)
        if not self.enabled:
            self.lp("cupsdisable", QUEUE)


class SilentServer:
    """Listens on a Unix socket in folder, takes every connection, reads what
    it is sent and never answers. Point a client at it with
    CUPS_SERVER=socket_path."""

    def __init__(self, folder):
        self.socket_path = os.path.join(folder, "silent-cups.sock")
        self.connections = 0
        self._stop = threading.Event()
        self._listener = None
        self._thread = None

    def __enter__(self):
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self.socket_path)
        self._listener.listen(16)
        self._listener.settimeout(0.05)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(timeout=10)
        self._listener.close()
        os.unlink(self.socket_path)
        return False

    def _run(self):
        peers = []
        while not self._stop.is_set():
            try:
                peer, _ = self._listener.accept()
                peer.setblocking(False)
                peers.append(peer)
                self.connections += 1
            except socket.timeout:
                pass
            for peer in peers:
                try:
                    peer.recv(65536)
                except (BlockingIOError, OSError):
                    pass
        for peer in peers:
            peer.close()


class HoldingProxy:
    """A Unix socket that forwards every connection to server's, except that
    the answer to a request carrying "last-document" (a document sent to an
    open job) is held back until release(): the client's hand-over lasts as
    long as the test wants. The request itself goes through whole, because
    the scheduler gives up on a request whose body stops for a second and
    the job would never print. held tells that an answer is held."""

    MARK = b"last-document"

    def __init__(self, server):
        self.server = server
        self.socket_path = os.path.join(server.root, "holding.sock")
        self._released = threading.Event()
        self._stop = threading.Event()
        self._held = threading.Event()
        self._threads = []
        self._listener = None

    @property
    def held(self):
        return self._held.is_set()

    def release(self):
        self._released.set()

    def __enter__(self):
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self.socket_path)
        self._listener.listen(16)
        self._listener.settimeout(0.05)
        self._start(self._accept)
        return self

    def __exit__(self, *exc):
        self.release()
        self._stop.set()
        for t in self._threads:
            t.join(timeout=10)
        self._listener.close()
        return False

    def _start(self, target, *args):
        t = threading.Thread(target=target, args=args, daemon=True)
        self._threads.append(t)
        t.start()

    def _accept(self):
        while not self._stop.is_set():
            try:
                client, _ = self._listener.accept()
            except socket.timeout:
                continue
            upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            upstream.connect(self.server.socket_path)
            # Blocking: a send with a timeout could stop halfway through a
            # document when the scheduler reads slowly, and lose the rest.
            client.settimeout(None)
            marked = threading.Event()  # this connection sent the document
            self._start(self._pump, client, upstream, marked, False)
            self._start(self._pump, upstream, client, marked, True)

    def _pump(self, src, dst, marked, answers):
        seen = b""
        held = []
        try:
            while not self._stop.is_set():
                if held and self._released.is_set():
                    dst.sendall(b"".join(held))
                    held = []
                # Waits in steps, so that a release or a stop is seen.
                if not select.select([src], [], [], 0.05)[0]:
                    continue
                data = src.recv(65536)
                if not data:
                    break
                if not answers and not marked.is_set():
                    # Marked before the request goes on, so that its answer
                    # cannot come back unmarked.
                    seen = (seen + data)[-4096:]
                    if self.MARK in seen:
                        marked.set()
                elif answers and marked.is_set() and not self._released.is_set():
                    held.append(data)
                    self._held.set()
                    continue
                if held:  # released meanwhile: what was held goes first
                    dst.sendall(b"".join(held))
                    held = []
                dst.sendall(data)
        except OSError:
            pass
        finally:
            # An answer the scheduler sent before it closed still arrives,
            # as on a real link, once released.
            while held and not self._released.wait(0.05) and not self._stop.is_set():
                pass
            if held and self._released.is_set():
                try:
                    dst.sendall(b"".join(held))
                except OSError:
                    pass
            # Both ends go; the pump the other way then ends too.
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()
