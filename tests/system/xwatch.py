"""A small X client for watching the program from outside: its windows,
whether they are mapped, and each change of the caption as the X server
reports it (PropertyNotify), without starting a tool per look."""

import ctypes
import ctypes.util
import select
import time

from harness import check


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


PROPERTY_NOTIFY = 28
PROPERTY_CHANGE_MASK = 1 << 22
IS_VIEWABLE = 2


class XClient:
    def __init__(self, display_name):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_void_p)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window that goes away between two requests must not end the run.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler(self._handler)
        self.x = x
        self.dpy = x.XOpenDisplay(display_name.encode())
        check(self.dpy, f"cannot open display {display_name}")
        self.root = x.XDefaultRootWindow(self.dpy)
        atom = lambda name: x.XInternAtom(self.dpy, name, 0)  # noqa: E731
        self.net_wm_name, self.wm_name = atom(b"_NET_WM_NAME"), atom(b"WM_NAME")
        self.net_wm_pid, self.utf8 = atom(b"_NET_WM_PID"), atom(b"UTF8_STRING")
        self.fd = x.XConnectionNumber(self.dpy)

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def _property(self, window, prop, kind):
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.dpy, window, prop, 0, 4096, 0, kind, ctypes.byref(actual),
                                     ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data)) != 0 or not data.value:
            return None
        try:
            if fmt.value == 32:
                return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
            return ctypes.string_at(data, count.value)
        finally:
            self.x.XFree(data)

    def name(self, window):
        raw = self._property(window, self.net_wm_name, self.utf8)
        if raw is None:
            raw = self._property(window, self.wm_name, 0)  # AnyPropertyType
        return raw.decode(errors="replace") if raw is not None else None

    def windows_of(self, pid):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return []
        try:
            found = [children[i] for i in range(count.value)]
        finally:
            if children:
                self.x.XFree(children)
        return [w for w in found if self._property(w, self.net_wm_pid, 6) == pid]  # XA_CARDINAL

    def viewable(self, window):
        attributes = XWindowAttributes()
        return (self.x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)) != 0
                and attributes.map_state == IS_VIEWABLE)

    def watch(self, window):
        self.x.XSelectInput(self.dpy, window, PROPERTY_CHANGE_MASK)
        self.x.XSync(self.dpy, 0)

    def next_caption(self, window, limit, previous):
        """(time, caption) of the first change of the window's name away from
        `previous`, or None. A title is set as two properties (WM_NAME and
        _NET_WM_NAME), so one change can bring two events."""
        until = time.monotonic() + limit
        event = XEvent()
        while True:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type != PROPERTY_NOTIFY:
                    continue
                prop = ctypes.cast(ctypes.byref(event), ctypes.POINTER(XPropertyEvent)).contents
                if prop.window == window and prop.atom in (self.net_wm_name, self.wm_name):
                    name = self.name(window)
                    if name != previous:
                        return time.monotonic(), name
            left = until - time.monotonic()
            if left <= 0:
                return None
            select.select([self.fd], [], [], left)


class CaptionWatch:
    """Follows one window's caption: each change is seen once, in order."""

    def __init__(self, xclient, window):
        self.xclient = xclient
        self.window = int(window)
        xclient.watch(self.window)
        self.caption = xclient.name(self.window)

    def next(self, limit):
        """(time, caption) of the next change, or None after `limit` s."""
        seen = self.xclient.next_caption(self.window, limit, self.caption)
        if seen is not None:
            self.caption = seen[1]
        return seen

    def wait_for(self, expected, limit):
        """Waits until the caption is `expected`; the time it became so."""
        until = time.monotonic() + limit
        while self.caption != expected:
            seen = self.next(max(0.0, until - time.monotonic()))
            check(seen is not None, f"caption {self.caption!r}, expected {expected!r} within {limit} s")
        return time.monotonic()

    def quiet(self, period):
        """Waits until the caption has not changed for `period` s; the captions seen meanwhile."""
        changes = []
        while (seen := self.next(period)) is not None:
            changes.append(seen[1])
        return changes


def find_lasting_window(xclient, process, ready, limit=10.0, settle=0.3):
    """The window of `process` that is mapped, satisfies `ready` (for example
    its caption) and is still the same window `settle` s later: a window
    that is mapped and then replaced by another (as SDL does when it
    recreates a window for a different visual) is passed over.
    Returns (window, the time.monotonic() at which it was first seen ready,
    the number of windows seen ready and then replaced before it)."""
    started = time.monotonic()
    candidate, since, replaced = None, None, 0
    while True:
        check(process.poll() is None, f"the program ended early: {process.returncode}")
        now = time.monotonic()
        found = [w for w in xclient.windows_of(process.pid) if xclient.viewable(w) and ready(xclient.name(w))]
        if candidate is not None and candidate not in found:
            candidate, replaced = None, replaced + 1
        if candidate is None and found:
            candidate, since = found[0], now
        if candidate is not None and now - since >= settle:
            return candidate, since, replaced
        check(now - started < limit, f"no lasting window within {limit} s")
        time.sleep(0.002)


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class XDamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", XRectangle), ("geometry", XRectangle), ("pad", ctypes.c_long * 16)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class DamageWatch:
    """The X Damage reports of one window, on a connection of its own so that
    no other event loop swallows them: each report says that new pixels of
    the window reached the X server, with their rectangle and the server's
    time (its clock is the monotonic one, in ms)."""

    def __init__(self, display_name, window):
        self.client = XClient(display_name)
        x = self.client.x
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        damage = ctypes.CDLL("libXdamage.so.1")
        damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.restype = ctypes.c_ulong
        damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        base, error = ctypes.c_int(), ctypes.c_int()
        check(damage.XDamageQueryExtension(self.client.dpy, ctypes.byref(base), ctypes.byref(error)),
              "the X server has no DAMAGE extension")
        self.notify = base.value  # XDamageNotify is the extension's first event
        self.window = int(window)
        damage.XDamageCreate(self.client.dpy, self.window, 0)  # XDamageReportRawRectangles: every drawing
        x.XSync(self.client.dpy, 0)
        self.fd = self.client.fd

    def reports(self, wait=0.0):
        """[(server ms, (x, y, width, height))] of the reports since the last
        look; waits up to `wait` s for the first one."""
        x, dpy, event, seen = self.client.x, self.client.dpy, XDamageNotify(), []
        if wait > 0 and not x.XPending(dpy):
            select.select([self.fd], [], [], wait)
        while x.XPending(dpy):
            x.XNextEvent(dpy, ctypes.cast(ctypes.byref(event), ctypes.POINTER(XEvent)))
            if event.type == self.notify:
                a = event.area
                seen.append((event.timestamp, (a.x, a.y, a.width, a.height)))
        return seen

    def poll(self):
        """The time now if a report has arrived since the last look, else None."""
        return time.monotonic() if self.reports() else None

    def pixels(self, left, top, width, height):
        """Rows of (R, G, B) of a rectangle of the window, read now."""
        image = self.client.x.XGetImage(self.client.dpy, self.window, left, top, width, height, 0xFFFFFFFF, 2)
        if not image:
            return None
        try:
            data, pitch = image.contents.data, image.contents.bytes_per_line
            return [[(data[y * pitch + 4 * c + 2], data[y * pitch + 4 * c + 1], data[y * pitch + 4 * c])
                     for c in range(width)] for y in range(height)]
        finally:
            self.client.x.XDestroyImage(image)

    def close(self):
        self.client.close()
