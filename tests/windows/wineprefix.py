"""Where a test may link a COM port for wine: only inside the test's own
wine prefix. An unset or unusable WINEPREFIX is an error, never the current
folder, so that no run can leave a link in the source tree."""

import os


class PrefixError(RuntimeError):
    pass


def com_link_path(number, environ=os.environ):
    prefix = environ.get("WINEPREFIX", "")
    if not prefix or not os.path.isabs(prefix):
        raise PrefixError(f"WINEPREFIX must be the absolute path of the test's own wine prefix, not {prefix!r}")
    devices = os.path.join(prefix, "dosdevices")
    if not os.path.isdir(devices):
        raise PrefixError(f"{devices} does not exist: WINEPREFIX is not a wine prefix made by wineboot")
    return os.path.join(devices, "com%d" % number)
