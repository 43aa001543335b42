"""A slow X display: a proxy on a display socket of its own that passes
everything a client sends to a real X server at once and hands each reply
back only after a delay, as a display over ssh -X or a throttled link does.
Counts the replies it delayed."""

import os
import socket
import threading
import time


def _abstract_taken(path):
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.bind("\0" + path)
        return False
    except OSError:
        return True
    finally:
        probe.close()


def _free_display():
    for number in range(300, 400):
        lock = "/tmp/.X%d-lock" % number
        try:
            fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        if os.path.exists("/tmp/.X11-unix/X%d" % number) or _abstract_taken("/tmp/.X11-unix/X%d" % number):
            os.remove(lock)
            continue
        return number, lock
    raise AssertionError("no free display number for the slow display")


class SlowDisplay:
    def __init__(self, real_display, delay):
        self.delay = delay
        self.replies = 0
        self.real = "/tmp/.X11-unix/X" + real_display.lstrip(":").split(".")[0]
        self.number, self._lock = _free_display()
        self.path = "/tmp/.X11-unix/X%d" % self.number
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        # Listening and connecting on the abstract name too, as X servers and
        # clients do: a compositor started by another test removes display
        # sockets whose lock it takes for stale (its owner is in another
        # process namespace), and the abstract name is tried first anyway.
        self._servers = []
        for address in ("\0" + self.path, self.path):
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.bind(address)
            server.listen(16)
            self._servers.append(server)
        self._stopped = False
        for server in self._servers:
            threading.Thread(target=self._accept, args=(server,), daemon=True).start()

    @property
    def display(self):
        return ":%d" % self.number

    def close(self):
        self._stopped = True
        for server in self._servers:
            server.close()
        for path in (self.path, self._lock):
            try:
                os.remove(path)
            except FileNotFoundError:
                pass

    def _accept(self, server):
        while not self._stopped:
            try:
                client, _ = server.accept()
            except OSError:
                return
            upstream = self._connect_upstream()
            if upstream is None:
                client.close()
                continue
            threading.Thread(target=self._pass, args=(client, upstream, 0), daemon=True).start()
            threading.Thread(target=self._pass, args=(upstream, client, self.delay), daemon=True).start()

    def _connect_upstream(self):
        for address in ("\0" + self.real, self.real):
            upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                upstream.connect(address)
                return upstream
            except OSError:
                upstream.close()
        return None

    def _pass(self, source, sink, delay):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if delay:
                    time.sleep(delay)
                    self.replies += 1
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
